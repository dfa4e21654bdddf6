// The interface between the vertex and pixel programs of the shader tables.
// Every program includes it, so any vertex program links with any pixel
// program; a program ignores what it does not use.
#ifdef EC_VERTEX_SHADER
#define EC_VARYING out
#else
#define EC_VARYING in
#endif
EC_VARYING vec4 vColor0;    // vertex colour (diffuse)
EC_VARYING vec4 vColor1;    // second colour (specular, tunnel light)
EC_VARYING vec4 vTex0;      // xy texture coordinate 0, zw texture coordinate 1
EC_VARYING vec4 vTex1;      // further coordinates (cube directions, masks)
EC_VARYING vec4 vWorld;     // world position; w the fog amount 0..1
EC_VARYING vec4 vNormal;    // world normal
EC_VARYING vec4 vShadow;    // position in the view camera's space (shadow cascades)
EC_VARYING vec4 vEye;       // direction from the surface to the camera
#undef EC_VARYING
