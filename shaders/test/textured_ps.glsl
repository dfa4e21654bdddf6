// Test program: texture on sampler 0 times the vertex colour.
uniform sampler2D s0;
in vec4 vColour;
in vec2 vUv;
void main() { oC0 = texture(s0, vUv) * vColour; }
