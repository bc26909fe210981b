/*
 * Settles the engine's shared names in dependency order: scalar and text aliases first, then
 * incomplete class declarations, then the smart-pointer and list aliases built from them. Nothing
 * beyond the aliases is defined here, so a header that includes this can use a class in a pointer,
 * a reference or a function signature. Code that holds such a class by value, derives from it or
 * calls its members must include the header that defines it.
 */
#ifndef VESK_PREREQUISITES_H
#define VESK_PREREQUISITES_H

// The basic vocabulary of the engine: scalar types, text types and the forward declarations that let
// headers name each other's classes without including them.

#include "VeskPlatform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vesk {

// Scalars. The engine computes in single precision throughout.
typedef float Real;
typedef unsigned char uchar;
typedef unsigned short ushort;
typedef unsigned int uint;
// The width follows the platform: 8 bytes on 64-bit Linux but 4 on 64-bit Windows. Data with a
// fixed layout needs uint32 or uint64 instead.
typedef unsigned long ulong;
// Normally an alias of unsigned char, so a stream prints uint8(65) as the letter A; convert to
// uint first to print the number.
typedef uint8_t uint8;
typedef uint16_t uint16;
typedef uint32_t uint32;
typedef uint64_t uint64;
typedef int8_t int8;
typedef int16_t int16;
typedef int32_t int32;
typedef int64_t int64;

// Text is a string of narrow characters treated as bytes.
typedef std::string String;
typedef std::vector<String> StringVector;
// A map, not a list: names are unique, iteration runs in name order rather than insertion order,
// and operator[] on a missing name inserts an empty value, so use find to test for presence. It is
// the same type as BinaryOptionList, so functions cannot be overloaded on the two.
typedef std::map<String, String> NameValuePairList;
/// Command-line options that take a value ("-f file") and options that are only present or absent ("-v").
typedef std::map<String, String> BinaryOptionList;
// Reading a missing option with operator[] adds it with the value false.
typedef std::map<String, bool> UnaryOptionList;

// The declaration is enough for the pointer aliases below, but holding one by value needs the full
// template. That is why VeskRenderSystem.h, whose TextureUnitSettings stores a TexturePtr,
// includes VeskSharedPtr.h.
template <typename T> class SharedPtr;
template <typename T> class Singleton;

// Engine core
class Any;
class ConfigDialog;
class ConfigFile;
class DynLib;
class DynLibManager;
class Exception;
class FrameListener;
struct FrameEvent;
class FrameUpdateFlag;
class Log;
class LogListener;
class LogManager;
class ParamCommand;
class ParamDictionary;
class Plugin;
class Root;
class SceneLoader;
class SceneLoaderManager;
class StringConverter;
class StringInterface;
class StringUtil;
class Timer;
class ParameterDef;
class WorkQueue;
class DefaultWorkQueue;

// Math
class Angle;
class Affine3;
class AxisAlignedBox;
class ColourValue;
class Degree;
class DualQuaternion;
class Math;
class Matrix3;
class Matrix4;
class Plane;
class PlaneBoundedVolume;
class Quaternion;
class Radian;
class Ray;
class Sphere;
class TransformBase;
class Vector2;
class Vector3;
class Vector4;

// Resources
class Archive;
class ArchiveFactory;
class ArchiveManager;
class DataStream;
class EmbeddedZipArchiveFactory;
class FileHandleDataStream;
class FileStreamDataStream;
class FileSystemArchiveFactory;
class FileSystemLayer;
class ManualResourceLoader;
class MemoryArchive;
class MemoryArchiveFactory;
class MemoryDataStream;
class Resource;
class ResourceBackgroundQueue;
class ResourceGroupListener;
class ResourceGroupManager;
class ResourceLoadingListener;
class ResourceManager;
class ScriptLoader;
class Serializer;
class StdDataStream;
class ZipArchiveFactory;
struct FileInfo;

// Geometry
class HardwareBuffer;
class HardwareBufferManager;
class HardwareBufferManagerBase;
class HardwareCounterBuffer;
class HardwareIndexBuffer;
class HardwareUniformBuffer;
class HardwareVertexBuffer;
class IndexData;
class TempBlendedBufferInfo;
class VertexBufferBinding;
class VertexData;
class VertexDeclaration;
class VertexElement;

// Scene
class AnimableObject;
class AxisAlignedBoxSceneQuery;
class IntersectionSceneQuery;
class PlaneBoundedVolumeListSceneQuery;
class RaySceneQuery;
class SphereSceneQuery;
class AnimableValue;
class Camera;
class DefaultSceneManager;
class DefaultSceneManagerFactory;
class EdgeData;
class Entity;
class Frustum;
class InstanceManager;
class Light;
template <typename T> class HashedVector;
// Passing this by reference, as RenderSystem::_useLights does, works with the template still
// incomplete; iterating over it does not. The elements are plain pointers, so the light objects'
// lifetime is managed elsewhere.
typedef HashedVector<Light*> LightList;
class LightFactory;
class LodListener;
class MovableObject;
class MovableObjectFactory;
class MovablePlane;
class Node;
class Renderable;
class RenderableCollactor;
class SceneManager;
class SceneManagerEnumerator;
class SceneManagerFactory;
class SceneNode;
class SceneProber;
class ShadowCameraSetup;
class ShadowCaster;
class ShadowRenderable;
class StaticGeometry;
class SubEntity;
class TagPoint;
class UserObjectBindings;
class Viewport;
class WireBoundingBox;
struct EntityMaterialLodChangedEvent;
struct EntityMeshLodChangedEvent;
struct MovableObjectLodChangedEvent;
struct SceneManagerMetaData;
struct VisibleObjectsBoundsInfo;

// Animation
class Animation;
class AnimationState;
class AnimationStateSet;

// Materials and GPU programs
class AutoConstantEntry;
class AutoParamDataSource;
class GpuProgramParameters;
class Material;
class Pass;
class Technique;

// Render pipeline
class DepthBuffer;
class DriverVersion;
class HardwareOcclusionQuery;
class MultiRenderTarget;
class RenderOperation;
class RenderQueue;
class RenderQueueInvocationSequence;
class RenderSystem;
class RenderSystemCapabilities;
class RenderSystemCapabilitiesManager;
class RenderSystemCapabilitiesSerializer;
class RenderTarget;
class RenderTargetListener;
class RenderTexture;
class RenderToVertexBuffer;
class RenderWindow;
// Declared with struct to match its definition in VeskRenderSystem.h; some compilers warn when the
// two keywords differ.
struct RenderWindowDescription;
struct Box;
class PixelBox;
class PixelUtil;

// Materials, programs and textures
class GpuProgram;
class GpuProgramParameters;
class HardwarePixelBuffer;
class Material;
class Pass;
class Technique;
class Texture;
class TextureUnitState;

/// Identifies a resource within its manager: 1, 2, 3, ... in creation order.
typedef uint64 ResourceHandle;

typedef SharedPtr<DataStream> DataStreamPtr;
typedef SharedPtr<MemoryDataStream> MemoryDataStreamPtr;
typedef SharedPtr<Resource> ResourcePtr;
typedef SharedPtr<HardwareVertexBuffer> HardwareVertexBufferSharedPtr;
typedef SharedPtr<HardwareIndexBuffer> HardwareIndexBufferSharedPtr;
typedef SharedPtr<HardwareUniformBuffer> HardwareUniformBufferSharedPtr;
typedef SharedPtr<HardwareCounterBuffer> HardwareCounterBufferSharedPtr;
typedef SharedPtr<RenderToVertexBuffer> RenderToVertexBufferSharedPtr;
typedef SharedPtr<GpuProgramParameters> GpuProgramParametersSharedPtr;
typedef SharedPtr<Material> MaterialPtr;
typedef SharedPtr<Texture> TexturePtr;
typedef SharedPtr<AnimableValue> AnimableValuePtr;
typedef SharedPtr<ShadowCameraSetup> ShadowCameraSetupPtr;

// Naming a vector of an incomplete type is allowed because the alias does not instantiate it. Code
// that creates, fills or walks the list must first see the full struct from VeskRenderSystem.h.
typedef std::vector<RenderWindowDescription> RenderWindowDescriptionList;
// Holds plain pointers: the render system owns the windows, so clearing or destroying this list
// deletes none of them.
typedef std::vector<RenderWindow*> RenderWindowList;

// As with RenderWindowDescriptionList, FileInfo must be complete before the elements are used.
typedef std::vector<FileInfo> FileInfoList;
typedef SharedPtr<FileInfoList> FileInfoListPtr;
typedef SharedPtr<StringVector> StringVectorPtr;

} // namespace Vesk

#endif
