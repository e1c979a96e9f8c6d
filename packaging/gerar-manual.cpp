// Writes the man page of `reinf` or of `efd-reinf` from the pages their --help prints:
//   gerar-manual reinf|efd-reinf DATA SAIDA.1
// The file is replaced whole, so that an interrupted build leaves no half page behind.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "cli/RegistroManual.h"
#include "manual/VersaoPrograma.h"
#ifdef NV_COM_JANELA
#include "app/ManualEfdReinf.h"
#endif

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::cerr << "Uso: gerar-manual reinf|efd-reinf DATA SAIDA.1\n";
        return 2;
    }
    const std::string programa = argv[1];
    nv::TPaginaManual pagina;
    if (programa == "reinf") {
        pagina = nv::cli::ManualReinf();
#ifdef NV_COM_JANELA
    } else if (programa == "efd-reinf") {
        pagina = nv::app::ManualEfdReinf();
#endif
    } else {
        std::cerr << "gerar-manual: programa desconhecido: " << programa << "\n";
        return 2;
    }
    const std::string fonte = std::string(nv::kPacote) + " " + nv::VersaoPrograma();
    const std::filesystem::path saida = argv[3];
    const std::filesystem::path temporario = saida.string() + ".tmp";
    {
        std::ofstream arq(temporario, std::ios::binary | std::ios::trunc);
        arq << pagina.Troff(argv[2], fonte);
        if (!arq.flush()) {
            std::cerr << "gerar-manual: não foi possível gravar " << temporario << "\n";
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporario, saida, ec);
    if (ec) {
        std::cerr << "gerar-manual: " << saida << ": " << ec.message() << "\n";
        return 1;
    }
    return 0;
}
