/*
 * Defines the records of the loaded scenario in their empty state: null arrays, zero counts, and
 * -1 where 0 would be a real index. An array pointer and its count belong together, since a loop
 * over a count of 0 never touches the null array.
 */
#include "state/scenario_records.h"

char ScenarioName[64] = "nix";
int32_t ScenarioVariant = 1;
uint32_t ScenarioDataVersion = 0;
uint32_t SkySectionPick = 0;
std::atomic<bool> ScenarioLoaded{false};

// The origin with the identity matrix, so the pose is a valid rotation before a start view is
// read.
StartCameraPoseRecord StartCameraPose = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
ShadowMapRecord ShadowMap = {};

TerrainChunk TerrainChunks[kTerrainSlotCount] = {};
uint16_t* TerrainIndices = nullptr;
int32_t TerrainIndexCount = 0;
platform::gfx::IndexBuffer* TerrainIndexBuffer = nullptr;
float TerrainMinY = 0;
float TerrainMaxY = 0;
Vec3* FaceNormals = nullptr;
int32_t FaceNormalCount = 0;

QuadGridRecord QuadGrid = {};
QuadChunk* QuadChunks = nullptr;
int32_t QuadChunkCount = 0;
// Has no count of its own; its room follows QuadChunkCount.
SortPair* SortList = nullptr;
TexChunk* TexChunks = nullptr;
int32_t TexChunkCount = 0;
platform::gfx::Texture* ScenarioTextures[kMaxScenarioTextures] = {};
uint32_t ScenarioTextureInfo[kMaxScenarioTextures] = {};
int32_t ScenarioTextureCount = 0;
uint8_t TextureSurfaceFlags[kMaxScenarioTextures] = {};
// A pointer to rows of 32 chars, so TextureNames[3] starts at byte 96.
char (*TextureNames)[kQadNameSize] = nullptr;
int32_t TextureNameCount = 0;
int32_t TextureLoadCount = 0;
SurfaceMaterial SurfaceMaterials[kMaxSurfaceMaterials] = {};
int32_t SurfaceMaterialCount = 0;
int16_t TextureMaterialMap[kTextureMaterialMapSize] = {};
uint8_t* SceneryGridData = nullptr;
int32_t SceneryGridDataSize = 0;
ObjPosBB* ObjPosBBs = nullptr;

ObjectType* ObjectTypes = nullptr;
int32_t ObjectTypeCount = 0;
char (*ObjectTypeNames)[kQadNameSize] = nullptr;
PlacedObject* PlacedObjects = nullptr;
int32_t PlacedObjectCount = 0;
LightObject* LightObjects = nullptr;
int32_t LightObjectCount = 0;
AmbientSoundPoint* AmbientSoundPoints = nullptr;
int32_t AmbientSoundPointCount = 0;

// One -1 per special model; an entry added to the enum without its own -1 here would start at 0, a
// real slot number.
int16_t SpecialModelSlots[kSpecialModelCount] = {-1, -1, -1};
int32_t DirectionArrowType = -1;
RoadSideObjectBuffersRecord RoadSideObjectBuffers = {};
