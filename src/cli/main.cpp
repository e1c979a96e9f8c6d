// reinf: the file and certificate tools of the desktop program on the command line.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/ComandoGerar.h"
#include "cli/ComandoImportarPagamentos.h"
#include "cli/ComandoRelatorio.h"
#include "cli/ComandosReinf.h"
#include "cli/ComandosTransmissao.h"
#include "cli/OpcoesReinf.h"
#include "cli/RegistroManual.h"
#include "manual/VersaoPrograma.h"

namespace {

// Messages keep their own line breaks, in the terminal's form.
std::string ParaTerminal(std::string texto) {
    // Drops the '\r' of each "\r\n" pair, then trailing line breaks and spaces, since the caller
    // adds its own line end. "a\r\nb\r\n" becomes "a\nb"; a '\r' without a '\n' after it is kept.
    std::string r;
    r.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') continue;
        r += texto[i];
    }
    while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
    return r;
}

// Everything goes to the error stream, which keeps standard output free for results.
int UsoIncorreto(const std::string& mensagem) {
    std::cerr << "reinf: " << mensagem << "\n\n" << nv::cli::TextoDeUso();
    return nv::cli::kUsoIncorreto;
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace nv::cli;
    // The sandbox has options of its own.
    if (argc > 1 && std::string(argv[1]) == "sandbox")
        return Sandbox(std::vector<std::string>(argv + 2, argv + argc));
    // So has the generation request.
    if (argc > 1 && std::string(argv[1]) == "gerar")
        return ComandoGerar(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    // And the events of a data file.
    if (argc > 1 && std::string(argv[1]) == "gerar-dados")
        return ComandoGerarDados(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                                 std::cerr);
    // And the consultation of pending lots, which reaches the ERP database.
    if (argc > 1 && std::string(argv[1]) == "consultar") {
        // The list keeps --pendentes itself. Without that word control falls through to the common
        // parser, which reads argv again from the start and would not know the option.
        const std::vector<std::string> resto(argv + 2, argv + argc);
        for (const std::string& a : resto)
            if (a == "--pendentes") return ComandoConsultarPendentes(resto, std::cout, std::cerr);
    }
    // And the import of payment records.
    if (argc > 1 && std::string(argv[1]) == "importar-pagamentos")
        return ComandoImportarPagamentos(std::vector<std::string>(argv + 2, argv + argc), std::cout,
                                         std::cerr);
    // And the period report.
    if (argc > 1 && std::string(argv[1]) == "relatorio")
        return ComandoRelatorio(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    // The commands above are recognised only as the first argument. In "--ini x gerar" the word
    // reaches this parser, which refuses it because its table has no such command.
    TOpcoesReinf opcoes;
    try {
        opcoes = LerLinhaDeComando(argc, argv);
    } catch (const EUsoIncorreto& e) {
        return UsoIncorreto(e.what());
    }
    // The version wins when both flags are given.
    if (opcoes.MostrarVersao) {
        std::cout << nv::LinhaVersao("reinf");
        return kSucesso;
    }
    if (opcoes.Ajuda) {
        if (opcoes.Comando.empty()) {
            std::cout << ManualReinf().Texto();
            return kSucesso;
        }
        // This also serves commands with their own parser when the flag comes first, as in "--help
        // gerar". The parser does not check the name when help is asked for, so an unknown command
        // is caught here.
        const auto pagina = ManualComando(opcoes.Comando);
        if (!pagina) return UsoIncorreto("Comando desconhecido: " + opcoes.Comando);
        std::cout << pagina->Texto();
        return kSucesso;
    }

    try {
        // Handled before a TNvReinf exists, since this command needs none. For the others, the
        // overload that takes the component must run before the command does.
        if (opcoes.Comando == "configurar") return Configurar(opcoes, std::cout, std::cerr);
        nv::TNvReinf reinf;
        Configurar(reinf, opcoes, std::cerr);
        if (opcoes.Comando == "assinar") return Assinar(reinf, opcoes, std::cout, std::cerr);
        if (opcoes.Comando == "validar-schema")
            return ValidarSchema(reinf, opcoes, std::cout, std::cerr);
        if (opcoes.Comando == "validar-assinatura")
            return ValidarAssinatura(reinf, opcoes, std::cout, std::cerr);
        if (opcoes.Comando == "carregar") return Carregar(reinf, opcoes, std::cout, std::cerr);
        if (opcoes.Comando == "certificado")
            return Certificado(reinf, opcoes, std::cout, std::cerr);
        if (opcoes.Comando == "enviar") return Enviar(reinf, opcoes, std::cout, std::cerr);
        if (opcoes.Comando == "consultar") return Consultar(reinf, opcoes, std::cout, std::cerr);
        // Reached only if kComandos has a name without a branch above, so a new command needs
        // both.
        return UsoIncorreto("Comando desconhecido: " + opcoes.Comando);
    } catch (const EUsoIncorreto& e) {
        // This handler must stay ahead of the one for std::exception, the base class of
        // EUsoIncorreto; otherwise bad usage would end with kFalha and without the usage text.
        return UsoIncorreto(e.what());
    } catch (const std::exception& e) {
        std::cerr << "reinf: " << ParaTerminal(e.what()) << "\n";
        return kFalha;
    } catch (...) {
        std::cerr << "reinf: erro inesperado\n";
        return kFalha;
    }
}
