// StringConverter's number reading and writing against the standard library's std::from_chars and
// std::to_chars, the fastest locale-free conversions there are, on the same inputs. A classic-locale
// string stream, the straightforward way to honour the "C" locale, is measured alongside for scale.
//
// Each benchmark is instantiated for float (reals, 6 significant digits, the default precision) and for
// int.

#include <VeskStringConverter.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <locale>
#include <random>
#include <sstream>
#include <vector>

namespace {

const size_t kInputs = 1024; // a power of two, so the input index wraps with a mask

std::vector<float> makeValues(float*)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-6, 8);
    std::vector<float> out;
    for (size_t i = 0; i < kInputs; ++i)
        out.push_back(mantissa(rng) * std::pow(10.0f, static_cast<float>(exponent(rng))));
    return out;
}

std::vector<int> makeValues(int*)
{
    // Lengths from one digit to ten, both signs.
    std::mt19937 rng(5678);
    std::uniform_int_distribution<int> digits(0, 9);
    std::vector<int> out;
    for (size_t i = 0; i < kInputs; ++i) {
        std::uniform_int_distribution<int> value(0, static_cast<int>(std::pow(10.0, digits(rng))) - 1);
        out.push_back((i % 2 ? -1 : 1) * value(rng));
    }
    return out;
}

template <typename T> const std::vector<T>& values()
{
    static const std::vector<T> v = makeValues(static_cast<T*>(nullptr));
    return v;
}

// What the writer produces, so that every input is a valid number, as in scripts written by the engine.
template <typename T> const std::vector<Vesk::String>& texts()
{
    static const std::vector<Vesk::String> t = [] {
        std::vector<Vesk::String> out;
        for (T v : values<T>())
            out.push_back(Vesk::StringConverter::toString(v));
        return out;
    }();
    return t;
}

inline float parseWithConverter(const Vesk::String& s, float*)
{
    return Vesk::StringConverter::parseReal(s);
}

inline int parseWithConverter(const Vesk::String& s, int*)
{
    return Vesk::StringConverter::parseInt(s);
}

inline std::to_chars_result toChars(char* first, char* last, float v)
{
    return std::to_chars(first, last, static_cast<double>(v), std::chars_format::general, 6);
}

inline std::to_chars_result toChars(char* first, char* last, int v)
{
    return std::to_chars(first, last, v);
}

template <typename Fn> void runOverInputs(benchmark::State& state, Fn&& fn)
{
    size_t i = 0;
    for (auto _ : state) {
        fn(i);
        i = (i + 1) & (kInputs - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Stream> Stream& classicStream()
{
    thread_local Stream s = [] {
        Stream fresh;
        fresh.imbue(std::locale::classic());
        return fresh;
    }();
    return s;
}

template <typename T> void BM_Parse_StringConverter(benchmark::State& state)
{
    const auto& in = texts<T>();
    runOverInputs(
        state, [&](size_t i) { benchmark::DoNotOptimize(parseWithConverter(in[i], static_cast<T*>(nullptr))); });
}

template <typename T> void BM_Parse_FromChars(benchmark::State& state)
{
    const auto& in = texts<T>();
    runOverInputs(state, [&](size_t i) {
        T v = 0;
        std::from_chars(in[i].data(), in[i].data() + in[i].size(), v);
        benchmark::DoNotOptimize(v);
    });
}

template <typename T> void BM_Parse_ClassicStream(benchmark::State& state)
{
    const auto& in = texts<T>();
    runOverInputs(state, [&](size_t i) {
        std::istringstream& s = classicStream<std::istringstream>();
        s.clear();
        s.str(in[i]);
        s.unsetf(std::ios::basefield); // integers take their base from the text, as parseInt does
        T v = 0;
        s >> v;
        benchmark::DoNotOptimize(v);
    });
}

template <typename T> void BM_Format_StringConverter(benchmark::State& state)
{
    const auto& in = values<T>();
    runOverInputs(state, [&](size_t i) { benchmark::DoNotOptimize(Vesk::StringConverter::toString(in[i])); });
}

// The bare conversion into a buffer: the floor.
template <typename T> void BM_Format_ToChars(benchmark::State& state)
{
    const auto& in = values<T>();
    runOverInputs(state, [&](size_t i) {
        char buf[64];
        const std::to_chars_result r = toChars(buf, buf + sizeof(buf), in[i]);
        benchmark::DoNotOptimize(buf);
        benchmark::DoNotOptimize(r.ptr);
    });
}

// The same, returned as a String like toString does.
template <typename T> void BM_Format_ToCharsIntoString(benchmark::State& state)
{
    const auto& in = values<T>();
    runOverInputs(state, [&](size_t i) {
        char buf[64];
        const std::to_chars_result r = toChars(buf, buf + sizeof(buf), in[i]);
        benchmark::DoNotOptimize(Vesk::String(buf, r.ptr));
    });
}

template <typename T> void BM_Format_ClassicStream(benchmark::State& state)
{
    const auto& in = values<T>();
    runOverInputs(state, [&](size_t i) {
        std::ostringstream& s = classicStream<std::ostringstream>();
        s.str(Vesk::String());
        s << in[i];
        benchmark::DoNotOptimize(s.str());
    });
}

BENCHMARK_TEMPLATE(BM_Parse_StringConverter, float);
BENCHMARK_TEMPLATE(BM_Parse_FromChars, float);
BENCHMARK_TEMPLATE(BM_Parse_ClassicStream, float);
BENCHMARK_TEMPLATE(BM_Format_StringConverter, float);
BENCHMARK_TEMPLATE(BM_Format_ToChars, float);
BENCHMARK_TEMPLATE(BM_Format_ToCharsIntoString, float);
BENCHMARK_TEMPLATE(BM_Format_ClassicStream, float);

BENCHMARK_TEMPLATE(BM_Parse_StringConverter, int);
BENCHMARK_TEMPLATE(BM_Parse_FromChars, int);
BENCHMARK_TEMPLATE(BM_Parse_ClassicStream, int);
BENCHMARK_TEMPLATE(BM_Format_StringConverter, int);
BENCHMARK_TEMPLATE(BM_Format_ToChars, int);
BENCHMARK_TEMPLATE(BM_Format_ToCharsIntoString, int);
BENCHMARK_TEMPLATE(BM_Format_ClassicStream, int);

} // namespace
