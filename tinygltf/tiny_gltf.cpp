// tinygltf's implementation, compiled once for the project (the library
// `kin_tinygltf`, cmake/KinTinyGltf.cmake) with the settings of
// tinygltf/gltf_model.h.
//
// tinygltf 2.7.0's file writers use std::ofstream even when its own file
// routines are left out; the host never calls them, but they must compile.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#include "tinygltf/gltf_model.h"
