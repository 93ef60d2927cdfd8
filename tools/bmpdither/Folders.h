// A batch's inputs as the operands name them: files as they are, and a folder's pictures (with
// `recursive`, those of its folders too, each under its path relative to the folder named, so
// that the outputs keep the tree). What is not a picture is skipped with a note.
#pragma once

#include <string>
#include <vector>

namespace bmpdither_tool {

struct SInputs {
    std::vector<std::string> paths;
    std::vector<std::string> under;  // each input's folder under the output folder: "" or "a/b/"
};

// Gathers the inputs of the operands; the output folder itself is never looked into. Each file
// skipped gets one note line on standard error. "" or the usage error.
std::string GatherInputs(const std::vector<std::string>& operands, bool recursive, const std::string& outDir,
                         SInputs& out);

// Makes the folders under `dir` that the inputs' outputs go into; a folder that cannot be
// made fails its pictures, as their outputs cannot be created.
void MakeOutputFolders(const std::string& dir, const std::vector<std::string>& under);

}  // namespace bmpdither_tool
