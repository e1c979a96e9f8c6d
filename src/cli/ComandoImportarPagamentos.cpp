/*
 * Loads payment records from a CSV file into the ERP table of R-4010 or R-4020. Usage is settled
 * first: the options, the event name and the database line are worked out in one try block, and a
 * usage error there ends with the manual's usage text. After that the file is read, the database
 * is connected and the bytes go to ImportarPagamentos, which answers with refused lines or with a
 * count of records written. One manual function supplies the help, the usage text and the
 * registered page.
 */
#include "cli/ComandoImportarPagamentos.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>

#include "cli/BancoERP.h"
#include "cli/OpcoesReinf.h"
#include "cli/RegistroManual.h"
#include "workflow/BancoDados.h"
#include "workflow/ImportacaoPagamentos.h"

namespace nv::cli {

namespace {

// A payment file is a month of records: far below this. A larger file is a wrong file.
constexpr std::uintmax_t kTamanhoMaximo = 64u * 1024u * 1024u;

// The database's options (TOpcoesBancoERP), the kind and the file.
struct TOpcoesImportar : TOpcoesBancoERP {
    // The positional arguments in the order typed: the event at 0, the CSV path at 1. The command
    // checks their number, not the parser, so --help works without them.
    std::vector<std::string> Argumentos;
    bool Ajuda = false;
};

TOpcoesImportar LerOpcoes(const std::vector<std::string>& args) {
    TOpcoesImportar o;
    bool fimDasOpcoes = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" everything is positional, so `R-4010 -- -maio.csv` names a file that starts
        // with a dash. A lone "-" and an empty argument are positional as well, through the size
        // test.
        if (fimDasOpcoes || arg.size() < 2 || arg[0] != '-') {
            o.Argumentos.push_back(arg);
            continue;
        }
        if (arg == "--") {
            fimDasOpcoes = true;
            continue;
        }
        if (arg == "-h" || arg == "--help" || arg == "--ajuda") {
            o.Ajuda = true;
            continue;
        }
        // `--banco=demo.sqlite` gives "--banco"; with no '=' find returns npos and substr keeps
        // the whole argument.
        const std::string nome = arg.substr(0, arg.find('='));
        std::optional<std::string>* campo = o.OpcaoBanco(nome);
        if (!campo) throw EUsoIncorreto("Opção desconhecida para importar-pagamentos: " + nome);
        GuardarValorOpcao(args, i, arg, *campo);
    }
    return o;
}

// The file's bytes; false with the reason when it cannot be read whole.
bool LerArquivo(const std::string& caminho, std::string& texto, std::string& motivo) {
    std::error_code ec;
    // With an error_code this returns false instead of throwing, so a missing file, a folder and
    // an unreachable path share one message.
    if (!std::filesystem::is_regular_file(caminho, ec)) {
        motivo = "o arquivo não existe ou não é um arquivo comum: " + caminho;
        return false;
    }
    // Exactly 64 MiB still passes. When the size cannot be read, file_size returns the largest
    // uintmax_t, so that file is refused here too.
    if (std::filesystem::file_size(caminho, ec) > kTamanhoMaximo) {
        motivo = "o arquivo passa de 64 MiB: " + caminho;
        return false;
    }
    // Binary mode keeps the bytes as they are on disk. An empty file is not an error here: texto
    // ends up empty and goes on to the import.
    std::ifstream f(caminho, std::ios::binary);
    if (f) texto.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (!f.is_open() || f.bad()) {
        motivo = "não foi possível ler o arquivo: " + caminho;
        return false;
    }
    return true;
}

TPaginaManual ManualImportarPagamentos() {
    TPaginaManual p;
    p.Nome = "reinf importar-pagamentos";
    p.Resumo = "grava registros de pagamento de um arquivo CSV nas tabelas do R-4010 e do R-4020";
    p.Sinopse = {
        "reinf importar-pagamentos R-4010|R-4020 ARQUIVO.csv --protocolo PROTOCOLO "
        "--banco BANCO --empresa CODIGO --formato-data FORMATO [--host HOST] "
        "[--porta PORTA] [--usuario USUARIO] [--senha-env VARIAVEL]"};
    p.Descricao =
        "Grava os registros de pagamento do arquivo em CTBREINF_4010 (R-4010) ou "
        "CTBREINF_4020 (R-4020) com as verificações dos editores: natureza do rendimento, "
        "data, dígitos verificadores do CPF/CNPJ, valores e registro já existente. Todas as "
        "linhas são verificadas antes; uma linha recusada faz que nada seja gravado, e cada "
        "linha recusada é listada com a coluna e o motivo.\n\n"
        "O arquivo (UTF-8) tem na primeira linha os nomes das colunas da tabela, em qualquer "
        "ordem, separados por ';' (ou por ',' quando o cabeçalho não tem ';'). Obrigatórias: "
        "RI_COM, RI_CPF (R-4010) ou RI_CNPJ (R-4020), RI_REN_COD, RI_REN_DAT e RI_VLR_BRU; as "
        "outras valem vazio, \"N\", -1 ou zero. Datas DD/MM/AAAA ou AAAA-MM-DD; valores com "
        "vírgula ou ponto decimal e até duas casas; RI_13 e RI_RRA S ou N; RI_DEn_TIP de -1 "
        "a 8 (item da lista de relações do editor). RI_EMP, quando presente, deve ser a "
        "empresa informada.";
    p.Opcoes = {ManualOpcoesBancoERP(), {"", "", {{"-h, --help", "mostra este manual"}}}};
    // These rows must stay in step with what ComandoImportarPagamentos returns.
    p.Saida = {
        {"0", "registros gravados"},
        {"1", "linha recusada, arquivo ilegível ou falha do banco (nada gravado)"},
        {"2", "uso incorreto"},
    };
    p.Exemplos = {
        {"reinf importar-pagamentos R-4010 pagamentos.csv --protocolo sqlite \\\n"
         "    --banco demo.sqlite --empresa 001 --formato-data yyyy-mm-dd",
         "Grava os pagamentos a pessoas físicas de um arquivo no banco SQLite:"}};
    return p;
}

// Built during static initialization; it receives the function, not a finished page.
const TRegistroManual kManualImportarPagamentos(ManualImportarPagamentos);

}  // namespace

int ComandoImportarPagamentos(const std::vector<std::string>& argumentos, std::ostream& saida,
                              std::ostream& erros) {
    TOpcoesImportar o;
    TTipoEventoReinf tipo{};
    std::vector<std::string> linhaERP;
    try {
        o = LerOpcoes(argumentos);
        // Tested before the argument count, so help needs no event or file. An unknown option
        // still wins, because LerOpcoes throws before this point.
        if (o.Ajuda) {
            saida << ManualImportarPagamentos().Texto();
            return kSucesso;
        }
        if (o.Argumentos.size() != 2)
            throw EUsoIncorreto("Informe o evento (R-4010 ou R-4020) e o arquivo CSV.");
        if (o.Argumentos[0] == "R-4010")
            tipo = TTipoEventoReinf::teR4010;
        else if (o.Argumentos[0] == "R-4020")
            tipo = TTipoEventoReinf::teR4020;
        else
            throw EUsoIncorreto("Evento inválido: " + o.Argumentos[0] + " (use R-4010 ou R-4020)");
        // Kept inside the try so that a usage error in the database options also ends with the
        // usage text.
        linhaERP = o.LinhaERP();
    } catch (const EUsoIncorreto& e) {
        erros << "reinf: " << e.what() << "\n\n" << ManualImportarPagamentos().Uso();
        return kUsoIncorreto;
    }
    // Indexing needs at least seven entries in the line. The guard comes before the first failure
    // exit, so its destructor runs on each return below.
    TSenhaLimpa limparSenha{linhaERP[6]};

    std::string csv, motivo;
    // Read before connecting: a wrong path fails without touching the database.
    if (!LerArquivo(o.Argumentos[1], csv, motivo)) {
        erros << "reinf: " << motivo << "\n";
        return kFalha;
    }
    TArgumentosERP argsERP = TArgumentosERP::Ler(linhaERP);
    // Ler leaves the password in a second string, which needs its own guard.
    TSenhaLimpa limparSenhaERP{argsERP.Senha};
    TBancoDados banco;
    if (!ConectarBancoERP(banco, argsERP, erros)) return kFalha;
    try {
        const TResultadoImportacao r = ImportarPagamentos(banco, tipo, argsERP.CodEmpresa, csv);
        const char* tabela = TLayoutPagamento::De(tipo).Tabela;
        // Refused lines come back as data, not as an exception; all of them are listed before the
        // summary line.
        if (!r.Erros.empty()) {
            for (const TErroImportacao& e : r.Erros) erros << e.Texto() << "\n";
            erros << "reinf: nenhum registro foi gravado em " << tabela << ".\n";
            return kFalha;
        }
        saida << r.Gravados
              << (r.Gravados == 1 ? " registro gravado em " : " registros gravados em ") << tabela
              << ".\n";
        return kSucesso;
    } catch (const std::exception& e) {
        // This wording holds only while ImportarPagamentos writes all records in one transaction;
        // partial commits would make it false.
        erros << "reinf: " << e.what() << "\nreinf: nenhum registro foi gravado.\n";
        return kFalha;
    }
}

}  // namespace nv::cli
