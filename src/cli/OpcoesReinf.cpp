/*
 * Turns argv into a checked TOpcoesReinf and holds the text of the program's own manual page. One
 * pass over the arguments separates options from loose words; the first loose word becomes the
 * command, and its argument count and the combinations of options are checked afterwards. A
 * request for help or the version returns before those later checks. The table kComandos serves
 * both the parser and ComandoDasOpcoesComuns, so that the manual and the parser agree on which
 * commands take the common options. Bad usage leaves as EUsoIncorreto.
 */
#include "cli/OpcoesReinf.h"

#include <cstddef>
#include <limits>
#include <string_view>

namespace nv::cli {

namespace {

// Minimo and Maximo are inclusive and count the loose words after the command, not its options.
struct TComando {
    std::string_view Nome;
    std::size_t Minimo, Maximo;
};

// With "assinar" at 1 to 2, "assinar a.xml b.xml" passes and a third file is refused. The maximum
// of "enviar" is the largest size_t, so its upper check can never fail. "consultar" admits 0 here
// because --recibos may replace the protocol, which is settled after the count.
constexpr TComando kComandos[] = {
    {"assinar", 1, 2},
    {"validar-schema", 2, 2},
    {"validar-assinatura", 1, 1},
    {"carregar", 1, 1},
    {"certificado", 0, 0},
    {"enviar", 1, std::numeric_limits<std::size_t>::max()},
    {"consultar", 0, 1},
    {"configurar", 1, 1},
};

// Finds the member that receives an option's value, or null for an unknown name. The pointer leads
// into `o`, so it is good only while that object stays in place. Names must match whole: "--pf" is
// not taken for "--pfx". Flags without a value are handled by the caller before it gets here.
std::optional<std::string>* Opcao(TOpcoesReinf& o, std::string_view nome) {
    if (nome == "--ini") return &o.Ini;
    if (nome == "--pfx") return &o.Pfx;
    if (nome == "--senha-env") return &o.SenhaEnv;
    if (nome == "--pkcs11") return &o.Pkcs11;
    if (nome == "--serie") return &o.Serie;
    if (nome == "--schemas") return &o.Schemas;
    if (nome == "--versao") return &o.Versao;
    if (nome == "--ambiente") return &o.Ambiente;
    if (nome == "--saida") return &o.Saida;
    if (nome == "--servicos") return &o.Servicos;
    if (nome == "--ca-servidor") return &o.CAServidor;
    if (nome == "--contribuinte") return &o.Contribuinte;
    if (nome == "--recibos") return &o.Recibos;
    if (nome == "--periodo") return &o.Periodo;
    if (nome == "--estabelecimento") return &o.Estabelecimento;
    if (nome == "--prestador") return &o.Prestador;
    if (nome == "--beneficiario") return &o.Beneficiario;
    if (nome == "--data") return &o.Data;
    if (nome == "--fonte") return &o.Fonte;
    return nullptr;
}

}  // namespace

TOpcoesReinf LerLinhaDeComando(int argc, const char* const argv[]) {
    TOpcoesReinf o;
    std::vector<std::string> soltos;
    bool fimDasOpcoes = false;
    for (int i = 1; i < argc; ++i) {
        // A string_view cannot be made from a null pointer, so a null entry is read as an empty
        // argument.
        const std::string_view arg = argv[i] ? argv[i] : "";
        // The length test comes before arg[0] so that an empty argument is never indexed. It also
        // makes a lone "-" a loose word. After "--", even "-x.xml" is kept as a file name.
        if (fimDasOpcoes || arg.size() < 2 || arg[0] != '-') {
            soltos.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            fimDasOpcoes = true;
            continue;
        }
        // The flag is only recorded and the loop goes on, so that the command is found on either
        // side of it: "--help enviar" and "enviar --help" give the same result.
        if (arg == "-h" || arg == "--help" || arg == "--ajuda") {
            o.Ajuda = true;
            continue;
        }
        if (arg == "--version") {
            o.MostrarVersao = true;
            continue;
        }
        // Only the first '=' splits: "--saida=a=b" gives the name "--saida" and the value "a=b".
        // Without one, `igual` is npos and substr takes the whole argument as the name.
        const std::size_t igual = arg.find('=');
        const std::string_view nome = arg.substr(0, igual);
        std::optional<std::string>* destino = Opcao(o, nome);
        if (!destino) throw EUsoIncorreto("Opção desconhecida: " + std::string(nome));
        std::string valor;
        if (igual != std::string_view::npos) {
            valor = std::string(arg.substr(igual + 1));
        } else {
            if (i + 1 >= argc || !argv[i + 1])
                throw EUsoIncorreto("Falta o valor da opção " + std::string(nome));
            // The next argument is the value even when it starts with a dash; advancing `i` keeps
            // it from being read again as an option or a loose word.
            valor = argv[++i];
        }
        // Refusing empty values in both forms, such as "--ini=", means that an option which is set
        // holds at least one character in the code below.
        if (valor.empty()) throw EUsoIncorreto("Valor vazio na opção " + std::string(nome));
        if (destino->has_value()) throw EUsoIncorreto("Opção repetida: " + std::string(nome));
        *destino = std::move(valor);
    }
    // Argumentos stays empty on this path, and the command's name has not been looked up, so the
    // caller must deal with an unknown one. The checks made on each option inside the loop have
    // already run.
    if (o.Ajuda || o.MostrarVersao) {
        if (!soltos.empty()) o.Comando = soltos.front();
        return o;
    }
    if (soltos.empty()) throw EUsoIncorreto("Informe um comando.");

    o.Comando = soltos.front();
    // begin() + 1 is valid because an empty `soltos` was refused above; with the command alone the
    // range is empty.
    o.Argumentos.assign(soltos.begin() + 1, soltos.end());
    const TComando* comando = nullptr;
    // The pointer refers to the static table, so it outlives the loop. Names in the table are
    // unique, so at most one entry matches.
    for (const auto& c : kComandos)
        if (c.Nome == o.Comando) comando = &c;
    if (!comando) throw EUsoIncorreto("Comando desconhecido: " + o.Comando);
    if (o.Argumentos.size() < comando->Minimo)
        throw EUsoIncorreto("Faltam argumentos para o comando " + o.Comando);
    if (o.Argumentos.size() > comando->Maximo)
        throw EUsoIncorreto("Argumentos demais para o comando " + o.Comando);

    const bool recibos = o.Recibos.has_value();
    // Exactly one of protocol and --recibos must be given, and the equality catches both wrong
    // cases. With --recibos and one argument it compares true with true; with neither it compares
    // false with false. The size can only be 0 or 1 here, since the table's maximum has been
    // applied.
    if (o.Comando == "consultar" && recibos == (o.Argumentos.size() == 1))
        throw EUsoIncorreto(recibos ? "Com --recibos não se informa protocolo."
                                    : "Faltam argumentos para o comando consultar");
    // These options narrow a search for receipts, so any one of them without --recibos is refused
    // instead of being ignored.
    if ((o.Periodo || o.Estabelecimento || o.Prestador || o.Beneficiario || o.Data || o.Fonte) &&
        !recibos)
        throw EUsoIncorreto("--periodo, --data, --estabelecimento, --prestador, --beneficiario e "
                            "--fonte valem com consultar --recibos.");
    if (o.Pfx && o.Serie)
        throw EUsoIncorreto(
            "Use --pfx (certificado A1) ou --serie (certificado do token), não os dois.");
    // The comparison is exact, so "Producao" is refused. When the option is absent the member
    // stays empty, and no default is filled in here.
    if (o.Ambiente && *o.Ambiente != "producao" && *o.Ambiente != "restrita")
        throw EUsoIncorreto("Ambiente inválido: " + *o.Ambiente + " (use producao ou restrita)");
    return o;
}

// Expects the bare command name; a page's "reinf " prefix has to be removed before asking.
bool ComandoDasOpcoesComuns(std::string_view comando) {
    for (const auto& c : kComandos)
        if (c.Nome == comando) return true;
    return false;
}

// This text is kept by hand beside Opcao, so a new common option must be added in both places.
// Options that belong to `consultar --recibos` alone, such as --periodo, are left out. Each term
// is also used by itself in the list that ends the command pages.
std::vector<TItemManual> OpcoesComuns() {
    return {
        {"--ini ARQUIVO",
         "arquivo de configurações do programa efd-reinf; as opções abaixo têm precedência "
         "sobre ele"},
        {"--pfx ARQUIVO", "certificado A1 (arquivo PFX)"},
        {"--senha-env VARIAVEL",
         "variável de ambiente com a senha do certificado ou o PIN do token (nunca na linha "
         "de comando)"},
        {"--pkcs11 MODULO", "módulo PKCS#11 do token ou cartão (certificado A3)"},
        {"--serie NUMERO", "número de série do certificado no token"},
        {"--schemas PASTA",
         "pasta dos schemas XSD (padrão: os schemas instalados com o programa, ou a pasta "
         "Schemas ao lado dele)"},
        {"--versao VERSAO",
         "versão do leiaute: v1_03_00, v1_03_02, v1_04_00, v1_05_00, v1_05_01, v2_01_01 ou "
         "v2_01_02 (padrão)"},
        {"--ambiente AMBIENTE", "producao ou restrita (padrão)"},
        {"--saida PASTA", "pasta onde os arquivos são salvos (padrão: a pasta atual)"},
        {"--servicos ARQUIVO", "tabela de endereços dos serviços (no formato da embutida)"},
        {"--ca-servidor ARQUIVO",
         "certificados de AC (PEM) confiáveis para o servidor, além dos do sistema"},
        {"--contribuinte NUMERO",
         "CNPJ ou CPF do contribuinte dos lotes e consultas (padrão: o dos eventos ou o do "
         "certificado)"},
    };
}

TPaginaManual ManualProgramaReinf() {
    TPaginaManual p;
    p.Nome = "reinf";
    p.Resumo = "assina, valida, gera, envia e consulta eventos do EFD-Reinf na linha de comando";
    p.Sinopse = {"reinf COMANDO [ARGUMENTOS] [OPÇÕES]", "reinf COMANDO --help", "reinf --help",
                 "reinf --version"};
    // The defaults named in this text, such as v2_01_02, also appear in OpcoesComuns, and the two
    // must change together.
    p.Descricao =
        "O reinf faz sem janela os trabalhos do programa efd-reinf: assina eventos do "
        "EFD-Reinf com o certificado ICP-Brasil do contribuinte (A1, arquivo PFX, ou A3, "
        "token ou cartão), valida-os nos schemas XSD oficiais, gera-os do banco de dados do "
        "ERP como a janela, envia-os em lotes ao serviço da Receita Federal e consulta o "
        "resultado.\n\n"
        "As opções podem vir antes ou depois do comando, como \"--opcao VALOR\" ou "
        "\"--opcao=VALOR\"; \"--\" encerra as opções. As opções comuns preparam o "
        "componente e têm precedência sobre o arquivo de configurações dado em --ini; sem "
        "--ini valem o leiaute v2_01_02, o ambiente restrito, os schemas instalados com o "
        "programa e a pasta atual para os arquivos salvos.\n\n"
        "Cada comando tem o seu manual: \"reinf COMANDO --help\".";
    std::vector<TItemManual> opcoes = OpcoesComuns();
    opcoes.push_back(
        {"-h, --help", "mostra este manual; depois de um comando, o manual do comando"});
    opcoes.push_back({"--version", "mostra a versão do programa"});
    // The title and introduction of this group are empty; ComOpcoesComuns fills both for the group
    // it adds to a command's page.
    p.Opcoes = {{"", "", std::move(opcoes)}};
    // The codes repeat kSucesso, kFalha and kUsoIncorreto as text, so a change to those constants
    // must be made here too.
    p.Saida = {
        {"0", "sucesso"},
        {"1",
         "falha do documento, do certificado, de um arquivo, do banco de dados ou do envio "
         "(lote ou evento recusado)"},
        {"2", "uso incorreto: comando, opção ou argumento inválido"},
    };
    p.Ambiente = {
        {"NV_REINF_DB_SENHA",
         "senha do banco de dados do ERP, quando o comando que o acessa não nomeia outra "
         "variável"},
        {"XDG_CONFIG_HOME",
         "pasta de configurações do usuário: as do programa ficam em "
         "XDG_CONFIG_HOME/efd-reinf (padrão: ~/.config/efd-reinf)"},
    };
    p.Arquivos = {
        {"/usr/share/efd-reinf/Schemas",
         "os schemas XSD oficiais instalados com o programa (sob o prefixo da instalação)"},
        {"~/.config/efd-reinf/efd-reinf.ini",
         "o arquivo de configurações do programa efd-reinf instalado, para --ini e configurar"},
        {"~/.config/efd-reinf/chave",
         "a chave do usuário que protege as senhas guardadas no arquivo de configurações"},
    };
    // Each pair holds the command first and its explanation second. The "\\\n" yields a backslash
    // and a line break, which the shell joins into one command.
    p.Exemplos = {
        {"reinf validar-schema r1000.xml \\\n"
         "    /usr/share/efd-reinf/Schemas/evtInfoContribuinte-v2_01_02.xsd",
         "Valida um R-1000 no schema do leiaute 2.1.2:"},
        {"read -rs SENHA_PFX && export SENHA_PFX\n"
         "reinf assinar --pfx empresa.pfx --senha-env SENHA_PFX \\\n"
         "    r1000.xml r1000-assinado.xml",
         "Assina um evento com um certificado A1, a senha lida do terminal:"},
        {"reinf enviar --ini ~/.config/efd-reinf/efd-reinf.ini \\\n"
         "    r1000-assinado.xml",
         "Envia eventos assinados com as configurações do programa efd-reinf:"},
    };
    p.VejaTambem = "efd-reinf(1), xmllint(1), xmlsec1(1)";
    return p;
}

// Uses the program's page alone, so the usage text does not list the registered commands.
std::string TextoDeUso() {
    return ManualProgramaReinf().Uso();
}

}  // namespace nv::cli
