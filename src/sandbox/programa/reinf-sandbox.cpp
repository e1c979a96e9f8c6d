// Stand-alone launcher of the sandbox, the same as `reinf sandbox ...`.
#include <string>
#include <vector>

#include "sandbox/Sandbox.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return nv::sandbox::ExecutarComando(args);
}
