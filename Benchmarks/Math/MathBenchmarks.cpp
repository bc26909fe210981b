// The hot math operations side by side with glm. Each pair works on the same values (converted once), in
// batches so that neither side can fold the work away; a check at start-up makes sure both compute the
// same results.

#include <VeskAxisAlignedBox.h>
#include <VeskColourValue.h>
#include <VeskPlaneBoundedVolume.h>
#include <VeskQuaternion.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/gtc/quaternion.hpp>
#ifdef VESK_BENCH_GLM_ALIGNED
#include <glm/gtc/type_aligned.hpp>
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace Vesk;

namespace {

// glm's SSE paths exist only for its aligned types (its aligned quaternions do not compile in this
// version, so quaternions stay packed in both builds).
#ifdef VESK_BENCH_GLM_ALIGNED
typedef glm::aligned_mat4 GMat4;
typedef glm::aligned_vec4 GVec4;
typedef glm::aligned_vec3 GVec3;
#else
typedef glm::mat4 GMat4;
typedef glm::vec4 GVec4;
typedef glm::vec3 GVec3;
#endif

// Every vector filled in the first constructor loop, and its output twin, holds kBatch elements,
// while points, gPoints and their outputs hold kPointCount. A benchmark may index the point arrays
// with the smaller count but must not index the others with the larger one.
constexpr int kBatch = 256;
constexpr int kPointCount = 10000;

// Two opposite corners, with min no greater than max on each axis. The helpers below take half of
// max minus min as the half size, so swapped corners would give a negative extent and wrong
// answers.
struct GlmBox {
    GVec3 min, max;
};

// Matrix4 is indexed row first and glm column first, so the indices swap while the matrix itself
// stays the same: the x translation at m[0][3] lands in g[3][0]. Affine3 values come through here
// too, by way of their conversion to Matrix4.
GMat4 toGlm(const Matrix4& m)
{
    GMat4 g;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[c][r] = m[r][c];
    return g;
}
glm::quat toGlm(const Quaternion& q)
{
    // The glm constructor takes w first, ahead of x, y and z.
    return glm::quat(q.w, q.x, q.y, q.z);
}
// Gives the packed vector that goes with the packed quaternions. The point and box data need
// GVec3, which may be an aligned type, and overloads cannot differ by return type alone, hence the
// separate toGlm3.
glm::vec3 toGlm(const Vector3& v)
{
    return glm::vec3(v.x, v.y, v.z);
}
GVec3 toGlm3(const Vector3& v)
{
    return GVec3(v.x, v.y, v.z);
}

// The same values for both libraries.
struct BenchData {
    // The A and B arrays are inputs that stay as the constructor left them; the Out arrays are
    // scratch that the benchmarks overwrite in any order. Writing to an input would break the
    // match between the two libraries for whatever runs next.
    std::vector<Matrix4> matA, matB, matOut;
    std::vector<GMat4> gMatA, gMatB, gMatOut;
    std::vector<Affine3> affA, affB, affOut;
    std::vector<GMat4> gAffA, gAffB, gAffOut;
    std::vector<Vector3> points, pointsOut;
    std::vector<GVec3> gPoints, gPointsOut;
    std::vector<Quaternion> quatA, quatB, quatOut;
    std::vector<glm::quat> gQuatA, gQuatB, gQuatOut;
    std::vector<Vector3> vecs, vecsOut;
    std::vector<glm::vec3> gVecs, gVecsOut;
    std::vector<AxisAlignedBox> boxes, boxesOut;
    std::vector<GlmBox> gBoxes, gBoxesOut;
    std::vector<Vector3> positions, scales;
    std::vector<glm::vec3> gPositions, gScales;
    std::vector<ColourValue> colours;
    std::vector<uint32> packed;
    std::vector<Real> angles, sines;
    PlaneBoundedVolume frustum;
    // Normal in xyz and the plane's d in w, in the same order as frustum.planes.
    GVec4 gPlanes[6];

    // The negative side of a plane counts as outside, which agrees with the inward normals below
    // and with the d < -reach test in glmBoxInPlanes.
    BenchData() : frustum(Plane::SIDE_NEGATIVE)
    {
        // The fixed seed repeats the same sequence on each run, so figures from two runs concern
        // the same data. All the lambdas draw from this one generator, so an added, removed or
        // moved draw changes the values that follow it.
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        auto randomVector = [&](float scale) { return Vector3(unit(rng), unit(rng), unit(rng)) * scale; };
        auto randomQuaternion = [&] {
            Quaternion q(unit(rng), unit(rng), unit(rng), unit(rng));
            // Both libraries' rotation formulas expect a unit quaternion; without this the
            // products would scale as well as rotate.
            q.normalise();
            return q;
        };
        auto randomAffine = [&] {
            // The scale components lie between 1 and 2, since 1.5 is shifted by at most 0.5. None
            // can be zero, so the matrix has an inverse, which the inverse benchmarks and their
            // check rely on.
            return Affine3(randomVector(10), randomQuaternion(), Vector3(1.5f) + randomVector(0.5f));
        };
        for (int i = 0; i < kBatch; ++i) {
            Matrix4 a, b;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    // These are general 4x4 matrices with a random bottom row, so the Matrix4
                    // product cannot be replaced by an affine one.
                    a[r][c] = unit(rng);
                    b[r][c] = unit(rng);
                }
            matA.push_back(a);
            matB.push_back(b);
            gMatA.push_back(toGlm(a));
            gMatB.push_back(toGlm(b));
            affA.push_back(randomAffine());
            affB.push_back(randomAffine());
            // Converted from the stored element and not drawn again, because another call to
            // randomAffine would give a different matrix.
            gAffA.push_back(toGlm(affA.back()));
            gAffB.push_back(toGlm(affB.back()));
            quatA.push_back(randomQuaternion());
            quatB.push_back(randomQuaternion());
            gQuatA.push_back(toGlm(quatA.back()));
            gQuatB.push_back(toGlm(quatB.back()));
            vecs.push_back(randomVector(5));
            gVecs.push_back(toGlm(vecs.back()));
            // Centres spread over ±100 on each axis, and about one in six falls within the pyramid
            // built below. The plane-set test therefore meets both accepted and rejected boxes.
            const Vector3 centre = randomVector(100);
            // Half sizes run from 1 to 3: the absolute value is at most 0.5, times 4 gives 2, plus
            // 1. They stay positive, so the minimum corner is below the maximum on each axis.
            const Vector3 half = Vector3(1) + randomVector(0.5f).absCopy() * 4;
            boxes.emplace_back(centre - half, centre + half);
            gBoxes.push_back({toGlm3(centre - half), toGlm3(centre + half)});
            positions.push_back(randomVector(10));
            scales.push_back(Vector3(1.5f) + randomVector(0.5f));
            gPositions.push_back(toGlm(positions.back()));
            gScales.push_back(toGlm(scales.back()));
            // Maps -1..1 onto 0..1, the range a packed colour channel can hold.
            colours.emplace_back(0.5f + 0.5f * unit(rng), 0.5f + 0.5f * unit(rng), 0.5f + 0.5f * unit(rng), 1.0f);
            // Angles between -20 and 20 radians cover more than three turns each way, so negative
            // arguments and ones beyond a full turn are part of the measured sine work.
            angles.push_back(unit(rng) * 20);
        }
        // The outputs get their full size here because the timed loops assign by index; they
        // neither grow a vector nor measure an allocation.
        matOut.resize(kBatch);
        gMatOut.resize(kBatch);
        affOut.resize(kBatch);
        gAffOut.resize(kBatch);
        quatOut.resize(kBatch);
        gQuatOut.resize(kBatch);
        vecsOut.resize(kBatch);
        gVecsOut.resize(kBatch);
        boxesOut.resize(kBatch);
        gBoxesOut.resize(kBatch);
        packed.resize(kBatch);
        sines.resize(kBatch);
        for (int i = 0; i < kPointCount; ++i) {
            points.push_back(randomVector(50));
            gPoints.push_back(toGlm3(points.back()));
        }
        pointsOut.resize(kPointCount);
        gPointsOut.resize(kPointCount);

        // A view volume a little like a camera's: a 90° pyramid along −Z from the origin, near 1, far 150,
        // normals inwards.
        const Real s = std::sqrt(0.5f);
        // With a point inside giving a positive distance, the near plane at z = -1 yields 1 - 1 =
        // 0 and the far plane at z = -150 yields -150 + 150 = 0. The four sides pass through the
        // origin, so their constant is 0, and s makes their normals unit length.
        const Plane planes[6] = {Plane(Vector3(0, 0, -1), -1), Plane(Vector3(0, 0, 1), 150),
            Plane(Vector3(s, 0, -s), 0), Plane(Vector3(-s, 0, -s), 0), Plane(Vector3(0, s, -s), 0),
            Plane(Vector3(0, -s, -s), 0)};
        for (int i = 0; i < 6; ++i) {
            frustum.planes.push_back(planes[i]);
            // The constant is read back from the Plane, not from the literals above, so both sides
            // share one sign convention.
            gPlanes[i] = GVec4(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].d);
        }
    }
};

// The data is built on the first call, which comes from checkEquivalence during static
// initialisation. A function-local static has no initialisation order problem there, and the
// building cost stays out of the timed loops.
BenchData& data()
{
    static BenchData d;
    return d;
}

// The glm forms of the box operations, written the way a glm user would.
inline void glmTransformBox(const GMat4& m, const GlmBox& in, GlmBox& out)
{
    const GVec3 centre = (in.max + in.min) * 0.5f;
    const GVec3 half = (in.max - in.min) * 0.5f;
    // w = 1 brings in the translation. Dropping the resulting w without a division is right only
    // for an affine matrix.
    const GVec3 newCentre = GVec3(m * GVec4(centre, 1.0f));
    // Without the absolute values, negative rotation terms would cancel positive ones and the box
    // would come out too small.
    const GVec3 newHalf =
        glm::abs(GVec3(m[0])) * half.x + glm::abs(GVec3(m[1])) * half.y + glm::abs(GVec3(m[2])) * half.z;
    out.min = newCentre - newHalf;
    out.max = newCentre + newHalf;
}

// False only when the box lies wholly behind one plane. A box that straddles a plane passes, and
// so can one near an edge of the volume that no single plane rejects. The loop stops at the first
// rejecting plane, so plane order affects its cost.
inline bool glmBoxInPlanes(const GVec4* planes, const GlmBox& box)
{
    const GVec3 centre = (box.max + box.min) * 0.5f;
    const GVec3 half = (box.max - box.min) * 0.5f;
    for (int i = 0; i < 6; ++i) {
        const GVec3 n(planes[i]);
        const float d = glm::dot(n, centre) + planes[i].w;
        // The farthest the box extends from its centre along the normal. For the near plane, a box
        // centred at z = 5 with half size 2 has d = -6 and reach 2, so it is out; centred at the
        // origin, d = -1 is not below -2 and it stays.
        const float reach = glm::dot(glm::abs(n), half);
        if (d < -reach)
            return false;
    }
    return true;
}

inline glm::mat4 glmMakeTransform(const glm::vec3& position, const glm::vec3& scale, const glm::quat& q)
{
    glm::mat4 m = glm::mat4_cast(q);
    // Scaling the columns applies the scale before the rotation, so it acts along the object's own
    // axes. Scaling rows would stretch the rotated result instead.
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

// The tolerance is absolute while b is below 1 in size and relative above that: with tol 1e-5, a b
// of 0.2 allows 0.00001 and a b of 100 allows 0.001. A NaN on either side compares false and so
// counts as a disagreement.
bool near(float a, float b, float tol)
{
    return std::fabs(a - b) <= tol * std::max(1.0f, std::fabs(b));
}

// A template because the glm side may be packed or aligned. The indices swap as in toGlm.
template <typename M> bool sameMatrix(const Matrix4& v, const M& g, float tol)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!near(v[r][c], g[c][r], tol))
                return false;
    return true;
}

template <typename V> bool sameVector(const Vector3& v, const V& g, float tol)
{
    return near(v.x, g.x, tol) && near(v.y, g.y, tol) && near(v.z, g.z, tol);
}

// Both sides must compute the same thing, or the figures mean nothing.
void checkEquivalence()
{
    BenchData& d = data();
    bool ok = true;
    // Reports a mismatch and carries on, so one run lists all the operations that disagree before
    // the abort at the end.
    auto expect = [&](bool condition, const char* what) {
        if (!condition) {
            std::fprintf(stderr, "The engine and glm disagree on %s\n", what);
            ok = false;
        }
    };
    for (int i = 0; i < 8; ++i) {
        expect(sameMatrix(d.matA[i] * d.matB[i], d.gMatA[i] * d.gMatB[i], 1e-5f), "Matrix4 * Matrix4");
        expect(sameMatrix(d.affA[i] * d.affB[i], d.gAffA[i] * d.gAffB[i], 1e-5f), "Affine3 * Affine3");
        // A looser tolerance than for the products, as rounding errors grow in the divisions of an
        // inverse.
        expect(sameMatrix(d.affA[i].inverse(), glm::affineInverse(d.gAffA[i]), 1e-4f), "Affine3 inverse");
        expect(sameVector(d.affA[0] * d.points[i], GVec3(d.gAffA[0] * GVec4(d.gPoints[i], 1.0f)), 1e-5f),
            "Affine3 * Vector3");
        expect(sameVector(d.quatA[i] * d.vecs[i], d.gQuatA[i] * d.gVecs[i], 1e-5f), "Quaternion * Vector3");
        // The engine takes the blend factor first and glm takes it last. The final true asks for
        // the shorter arc, which glm::slerp takes by itself; with false, pairs with a negative dot
        // product would disagree.
        const Quaternion s = Quaternion::Slerp(0.37f, d.quatA[i], d.quatB[i], true);
        const glm::quat gs = glm::slerp(d.gQuatA[i], d.gQuatB[i], 0.37f);
        expect(near(s.w, gs.w, 1e-4f) && near(s.x, gs.x, 1e-4f) && near(s.y, gs.y, 1e-4f) && near(s.z, gs.z, 1e-4f),
            "slerp");
        // transform works in place, so it gets a copy; the stored box must keep matching its glm
        // twin.
        AxisAlignedBox box = d.boxes[i];
        box.transform(d.affA[i]);
        GlmBox gBox;
        glmTransformBox(d.gAffA[i], d.gBoxes[i], gBox);
        expect(sameVector(box.getMinimum(), gBox.min, 1e-5f) && sameVector(box.getMaximum(), gBox.max, 1e-5f),
            "AxisAlignedBox::transform");
        expect(sameMatrix(Affine3(d.positions[i], d.quatA[i], d.scales[i]),
                   glmMakeTransform(d.gPositions[i], d.gScales[i], d.gQuatA[i]), 1e-5f),
            "makeTransform");
    }
    d.affA[0].transformPoints(d.points.data(), d.pointsOut.data(), kPointCount);
    // The step of 997 samples eleven points from 0 to 9970, reaching both ends of the batch
    // without comparing all 10000.
    for (int i = 0; i < kPointCount; i += 997)
        expect(sameVector(d.pointsOut[i], GVec3(d.gAffA[0] * GVec4(d.gPoints[i], 1.0f)), 1e-5f), "transformPoints");
    int visible = 0, gVisible = 0;
    // Compares the number of accepted boxes over the whole batch, not the answer box by box.
    for (int i = 0; i < kBatch; ++i) {
        visible += d.frustum.intersects(d.boxes[i]);
        gVisible += glmBoxInPlanes(d.gPlanes, d.gBoxes[i]);
    }
    expect(visible == gVisible, "the plane-set test");
    if (!ok)
        std::abort();
}

struct EquivalenceCheck {
    // The constructor of this global runs before main, so a disagreement ends the program before
    // any figure is printed, whichever benchmarks were selected.
    EquivalenceCheck() { checkEquivalence(); }
} gEquivalenceCheck;

// Runs body(i) for every i below `count` in each iteration; the results go to memory the compiler must keep.
template <typename Body> void runBatch(benchmark::State& state, int count, Body body)
{
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            body(i);
        // Makes the compiler treat all memory as read here, so the stores from one pass cannot be
        // dropped because the next pass overwrites them.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The shape shared by the pairs below: data() is called outside the timed loop, and the twins read
// matching inputs at the same index and write to their own output arrays, so only the operation
// differs.
void BM_Matrix4Multiply_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.matOut[i] = d.matA[i] * d.matB[i]; });
}
void BM_Matrix4Multiply_Glm(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.gMatOut[i] = d.gMatA[i] * d.gMatB[i]; });
}

void BM_Affine3Multiply_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.affOut[i] = d.affA[i] * d.affB[i]; });
}
void BM_Affine3Multiply_Glm(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.gAffOut[i] = d.gAffA[i] * d.gAffB[i]; });
}

void BM_Affine3Inverse_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.affOut[i] = d.affA[i].inverse(); });
}
void BM_Affine3Inverse_Glm(benchmark::State& state)
{
    BenchData& d = data();
    // affineInverse takes the bottom row to be 0, 0, 0, 1, which holds for the gAffA matrices but
    // not for gMatA.
    runBatch(state, kBatch, [&](int i) { d.gAffOut[i] = glm::affineInverse(d.gAffA[i]); });
}

// One matrix for the whole array.
void BM_TransformPoints_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    // The local copy is separate from the arrays being written, which leaves the compiler free to
    // keep the matrix in registers across the loop. The glm twin does the same.
    const Affine3 m = d.affA[0];
    runBatch(state, kPointCount, [&](int i) { d.pointsOut[i] = m * d.points[i]; });
}
void BM_TransformPoints_Glm(benchmark::State& state)
{
    BenchData& d = data();
    const GMat4 m = d.gAffA[0];
    runBatch(state, kPointCount, [&](int i) { d.gPointsOut[i] = GVec3(m * GVec4(d.gPoints[i], 1.0f)); });
}
// The batch form of the same work.
void BM_TransformPointsBatch_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    const Affine3 m = d.affA[0];
    runBatch(state, 1, [&](int) { m.transformPoints(d.points.data(), d.pointsOut.data(), kPointCount); });
    // runBatch has just counted one item per iteration, since the whole array is one body call.
    // This overwrites that figure with the real number of points and so must come after it.
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
// Each point with its own matrix, as when every node moves one point: nothing can be hoisted.
void BM_TransformPointEach_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    // Only the first kBatch points are used, because there are just that many matrices. Compare it
    // with the single-matrix runs per item, not per iteration.
    runBatch(state, kBatch, [&](int i) { d.pointsOut[i] = d.affA[i] * d.points[i]; });
}
void BM_TransformPointEach_Glm(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.gPointsOut[i] = GVec3(d.gAffA[i] * GVec4(d.gPoints[i], 1.0f)); });
}

void BM_QuaternionRotate_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.vecsOut[i] = d.quatA[i] * d.vecs[i]; });
}
void BM_QuaternionRotate_Glm(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.gVecsOut[i] = d.gQuatA[i] * d.gVecs[i]; });
}

void BM_Slerp_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.quatOut[i] = Quaternion::Slerp(0.37f, d.quatA[i], d.quatB[i], true); });
}
void BM_Slerp_Glm(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.gQuatOut[i] = glm::slerp(d.gQuatA[i], d.gQuatB[i], 0.37f); });
}

void BM_BoxTransformAffine_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) {
        // The copy belongs to the measured work: transform changes the box in place, and without a
        // fresh copy the transforms would pile up from one pass to the next.
        d.boxesOut[i] = d.boxes[i];
        d.boxesOut[i].transform(d.affA[i]);
    });
}
void BM_BoxTransformAffine_Glm(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { glmTransformBox(d.gAffA[i], d.gBoxes[i], d.gBoxesOut[i]); });
}

void BM_PlaneSetBox_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    int visible = 0;
    runBatch(state, kBatch, [&](int i) { visible += d.frustum.intersects(d.boxes[i]); });
    // The boxes produce no stored output, so the running count is what keeps the tests from being
    // optimised away.
    benchmark::DoNotOptimize(visible);
}
void BM_PlaneSetBox_Glm(benchmark::State& state)
{
    BenchData& d = data();
    int visible = 0;
    runBatch(state, kBatch, [&](int i) { visible += glmBoxInPlanes(d.gPlanes, d.gBoxes[i]); });
    benchmark::DoNotOptimize(visible);
}

void BM_MakeTransform_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    // makeTransform takes the scale before the orientation, while the Affine3 constructor used in
    // the check takes it after.
    runBatch(state, kBatch, [&](int i) { d.affOut[i].makeTransform(d.positions[i], d.scales[i], d.quatA[i]); });
}
void BM_MakeTransform_Glm(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch,
        [&](int i) { d.gAffOut[i] = GMat4(glmMakeTransform(d.gPositions[i], d.gScales[i], d.gQuatA[i])); });
}

void BM_Nlerp_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.quatOut[i] = Quaternion::nlerp(0.37f, d.quatA[i], d.quatB[i], true); });
}
void BM_Nlerp_Glm(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) {
        const glm::quat& p = d.gQuatA[i];
        // q and -q are the same rotation, so flipping the second one when the dot product is
        // negative makes the blend follow the shorter arc. This matches the true passed to the
        // engine's nlerp.
        const glm::quat q = glm::dot(p, d.gQuatB[i]) < 0 ? -d.gQuatB[i] : d.gQuatB[i];
        d.gQuatOut[i] = glm::normalize(p + (q - p) * 0.37f);
    });
}

// Engine-only figures, without a glm twin of the same meaning: glm packs with rounding, the engine
// truncates.
void BM_PackColourABGR_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.packed[i] = d.colours[i].getAsABGR(); });
}
void BM_PackColourABGR_GlmRounding(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) {
        const ColourValue& c = d.colours[i];
        // packUnorm4x8 puts the first component in the lowest byte, so red ends up there and alpha
        // on top. A channel of 0.25 gives 63.75, which rounds to 64 here and truncates to 63.
        d.packed[i] = glm::packUnorm4x8(glm::vec4(c.r, c.g, c.b, c.a));
    });
}
void BM_SinTable_Vesk(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.sines[i] = Math::Sin(d.angles[i], true); });
}
void BM_SinLibrary_Std(benchmark::State& state)
{
    BenchData& d = data();
    runBatch(state, kBatch, [&](int i) { d.sines[i] = std::sin(d.angles[i]); });
}

// On a shared machine the fastest of several repetitions is the figure least disturbed by other work.
double fastestRun(const std::vector<double>& runs)
{
    // Needs at least one run, since an empty vector would mean dereferencing its end. The library
    // reports such statistics only when a benchmark is repeated.
    return *std::min_element(runs.begin(), runs.end());
}

} // namespace

// Adds the "min" figure to a registration. The macro leaves off the semicolon, which the uses
// below supply.
#define VESK_MATH_BENCHMARK(fn) BENCHMARK(fn)->ComputeStatistics("min", fastestRun)

// Benchmarks run and print in the order they are registered, so keeping twins next to each other
// keeps their figures on neighbouring lines.
VESK_MATH_BENCHMARK(BM_Matrix4Multiply_Vesk);
VESK_MATH_BENCHMARK(BM_Matrix4Multiply_Glm);
VESK_MATH_BENCHMARK(BM_Affine3Multiply_Vesk);
VESK_MATH_BENCHMARK(BM_Affine3Multiply_Glm);
VESK_MATH_BENCHMARK(BM_Affine3Inverse_Vesk);
VESK_MATH_BENCHMARK(BM_Affine3Inverse_Glm);
VESK_MATH_BENCHMARK(BM_TransformPoints_Vesk);
VESK_MATH_BENCHMARK(BM_TransformPoints_Glm);
VESK_MATH_BENCHMARK(BM_TransformPointsBatch_Vesk);
VESK_MATH_BENCHMARK(BM_TransformPointEach_Vesk);
VESK_MATH_BENCHMARK(BM_TransformPointEach_Glm);
VESK_MATH_BENCHMARK(BM_QuaternionRotate_Vesk);
VESK_MATH_BENCHMARK(BM_QuaternionRotate_Glm);
VESK_MATH_BENCHMARK(BM_Slerp_Vesk);
VESK_MATH_BENCHMARK(BM_Slerp_Glm);
VESK_MATH_BENCHMARK(BM_BoxTransformAffine_Vesk);
VESK_MATH_BENCHMARK(BM_BoxTransformAffine_Glm);
VESK_MATH_BENCHMARK(BM_PlaneSetBox_Vesk);
VESK_MATH_BENCHMARK(BM_PlaneSetBox_Glm);
VESK_MATH_BENCHMARK(BM_MakeTransform_Vesk);
VESK_MATH_BENCHMARK(BM_MakeTransform_Glm);
VESK_MATH_BENCHMARK(BM_Nlerp_Vesk);
VESK_MATH_BENCHMARK(BM_Nlerp_Glm);
VESK_MATH_BENCHMARK(BM_PackColourABGR_Vesk);
VESK_MATH_BENCHMARK(BM_PackColourABGR_GlmRounding);
VESK_MATH_BENCHMARK(BM_SinTable_Vesk);
VESK_MATH_BENCHMARK(BM_SinLibrary_Std);
