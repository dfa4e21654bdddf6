#pragma once

// Where the GLSL programs live and how a program's text is put together.
//
// The shader folder is, in this order: the folder set with
// SetShaderDirectory; $EMBERCHASE_SHADER_DIR; "shaders" beside the
// executable or up to three folders above it; the source tree's "shaders".
//
// Naming (the shader tables): each row names its file, one file per distinct
// program. A program of one row is named by its table and row: row n of the
// vertex-shader table is "vs_NN.glsl", its geometry-instancing variant
// "vs_NN_inst.glsl", row n of the pixel-shader table "ps_NN.glsl" (two digits
// at least, e.g. "ps_15.glsl", "ps_48.glsl"); a program that several rows
// share is named for what it does ("ps_texture_copy.glsl"). Both members of a
// pixel-shader pair come from the same file. Files may pull in others with `#include "name.glsl"`
// (relative to the shader folder, each file once per program).
//
// Every program is compiled as
//   #version 450 core / #define EC_VERTEX_SHADER or EC_PIXEL_SHADER /
//   ec_prelude.glsl / the program / ec_epilogue.glsl
// The prelude declares the register files and names; the program writes
// `void main()` as usual; the epilogue wraps it to add what the layer does
// for every program (the half-pixel offset in the vertex stage, alpha test in
// the pixel stage).

#include <string>

namespace platform::gfx {

void SetShaderDirectory(const std::string& path);  // empty: back to the search
std::string ShaderDirectory();

// Reads `file` from the shader folder with its includes expanded; false and
// a message in `error` when a file is missing or includes nest too deep.
bool LoadShaderFile(const std::string& file, std::string* text, std::string* error);

// The full text of a program from its body (already include-expanded).
bool ComposeShader(bool pixel, const std::string& body, std::string* text, std::string* error);

// Expands `#include "..."` lines of a text read from the shader folder.
bool ExpandIncludes(const std::string& body, std::string* text, std::string* error);

}  // namespace platform::gfx
