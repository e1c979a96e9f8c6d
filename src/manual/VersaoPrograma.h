#pragma once
// The version of the programs: the build's project version, kept in one place.
#include <string>
#include <string_view>

namespace nv {

// The package the programs are installed with.
inline constexpr const char* kPacote = "efd-reinf";

const char* VersaoPrograma();

// What `--version` prints for `programa`, in the usual form: the program, the package
// when it has another name, and the version after the last blank.
std::string LinhaVersao(std::string_view programa);

}  // namespace nv
