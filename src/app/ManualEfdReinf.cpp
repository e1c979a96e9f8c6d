/*
 * Holds the text of the program's manual page as data and recognises the command lines that ask
 * for the manual or the version. ManualEfdReinf fills a page structure field by field and leaves
 * the formatting to whoever receives it. PedeAjuda and PedeVersao share one test, UnicoArgumento,
 * and only answer yes or no; printing and leaving the program are up to the caller. The texts are
 * in Portuguese and meant for the user, so a change in the arguments or options has to be repeated
 * here by hand.
 */
#include "app/ManualEfdReinf.h"

#include <string_view>

namespace nv::app {

// Builds a new page on each call, so a caller may change its copy freely.
TPaginaManual ManualEfdReinf() {
    TPaginaManual p;
    p.Nome = "efd-reinf";
    p.Resumo = "gera, assina e envia os eventos do EFD-Reinf a partir do banco de dados do ERP";
    // The eight names keep the order of the ARGUMENTOS entries below. The two option forms stand
    // alone, as the single-argument test at the end of the file requires.
    p.Sinopse = {
        "efd-reinf FORMATO_DATA PROTOCOLO HOST PORTA BANCO USUARIO SENHA EMPRESA",
        "efd-reinf --help",
        "efd-reinf --version",
    };
    // Adjacent literals join into one string with nothing between them, so each piece must carry
    // its own trailing space or the words run together. The blank lines made by "\n\n" separate
    // the paragraphs.
    p.Descricao =
        "O EFD-Reinf desktop trabalha ao lado do ERP da empresa. Dos dados de contabilidade, "
        "compras e pagamentos do banco de dados do ERP ele monta os eventos do EFD-Reinf da "
        "Receita Federal (R-1000, R-2010, R-2060, R-2098, R-2099, R-9000, R-4010, R-4020, "
        "R-4099), assina cada um com o certificado ICP-Brasil da empresa (A1, arquivo PFX, ou "
        "A3, token ou cartão), valida-os no schema XSD oficial, envia-os em lotes ao serviço "
        "da Receita Federal e registra o que volta: protocolos dos lotes, recibos dos eventos "
        "e os totais apurados.\n\n"
        "O ERP abre o programa com a conexão do banco de dados e a empresa nos oito "
        "argumentos; sem argumentos o programa termina sem mostrar nada. A janela escolhe a "
        "empresa, o evento, a operação e o período, mostra a prévia do que será enviado e "
        "gera (\"Gerar XML\") ou gera e envia (\"Gerar e Enviar\") os eventos.\n\n"
        "As configurações (certificado, bibliotecas, versão do leiaute, ambiente, pastas, "
        "proxy) ficam num arquivo INI editado no painel \"Configurações\" da janela ou com "
        "\"reinf configurar\"; as senhas do certificado e do proxy são guardadas nele "
        "protegidas com uma chave do usuário.";
    // The braces nest as a list of sections, then one section with its heading and its list of
    // entries, then pairs of name and explanation. The arguments are positional, so the order of
    // the pairs matters to the reader.
    p.Secoes = {{"ARGUMENTOS",
                 "",
                 {
                     {"FORMATO_DATA",
                      "formato das datas passadas ao banco (até 12 caracteres; ex.: "
                      "yyyy-mm-dd)"},
                     {"PROTOCOLO",
                      "o banco de dados: sqlite (BANCO é o arquivo), postgresql, odbc (BANCO "
                      "é a fonte de dados); os nomes do Oracle, como oracle-9i, vão pela "
                      "ODBC"},
                     {"HOST", "servidor do banco"},
                     {"PORTA", "porta do servidor (0: a porta padrão do banco)"},
                     {"BANCO", "arquivo SQLite, banco PostgreSQL ou fonte de dados ODBC"},
                     {"USUARIO", "usuário do banco"},
                     {"SENHA",
                      "senha do banco; vazia ou - a lê da variável NV_REINF_DB_SENHA (uma "
                      "senha na linha de comando fica visível a todos os usuários da "
                      "máquina)"},
                     {"EMPRESA", "código da empresa (3 caracteres)"},
                 }}};
    // Same nesting as Secoes, with a single group of options.
    p.Opcoes = {{"",
                 "",
                 {
                     {"-h, --help", "mostra este manual, sem abrir a janela"},
                     {"--version", "mostra a versão do programa"},
                 }}};
    // Code 0 covers two outcomes, so a calling script cannot tell from it whether the window ever
    // opened.
    p.Saida = {
        {"0", "a janela foi fechada, ou não houve argumentos"},
        {"1", "não foi possível conectar ao banco de dados do ERP"},
    };
    // NV_REINF_DB_SENHA is also named in the SENHA argument and in the first example; the three
    // places must change together.
    p.Ambiente = {
        {"NV_REINF_DB_SENHA", "senha do banco de dados, quando SENHA é vazia ou -"},
        {"NV_PKCS11_MODULE",
         "módulo PKCS#11 dos tokens e cartões (certificado A3), no lugar dos módulos "
         "registrados no sistema"},
        {"XDG_CONFIG_HOME",
         "pasta de configurações do usuário: as do programa ficam em "
         "XDG_CONFIG_HOME/efd-reinf (padrão: ~/.config/efd-reinf)"},
    };
    // The ~/.config paths are the default location; they follow XDG_CONFIG_HOME when that variable
    // is set, as described above.
    p.Arquivos = {
        {"~/.config/efd-reinf/efd-reinf.ini",
         "o arquivo de configurações do programa instalado (fora de uma instalação: "
         "efd-reinf.ini ao lado do programa, quando a pasta dele aceita gravação)"},
        {"~/.config/efd-reinf/chave",
         "a chave do usuário que protege as senhas guardadas no arquivo de configurações"},
        {"~/.config/efd-reinf/Logs",
         "a pasta padrão dos eventos gerados e dos arquivos de envio e resposta do programa "
         "instalado"},
        {"/usr/share/efd-reinf/Schemas",
         "os schemas XSD oficiais instalados com o programa (sob o prefixo da instalação)"},
    };
    // Both command lines carry all eight arguments. In the second, the quoted empty HOST keeps its
    // place, since without it every later value would move one position to the left.
    p.Exemplos = {
        {"efd-reinf yyyy-mm-dd sqlite localhost 0 /srv/erp.sqlite reinf - 001",
         "Abre a janela na empresa 001 de um banco SQLite, a senha (se houver) lida de "
         "NV_REINF_DB_SENHA:"},
        {"efd-reinf dd/mm/yyyy oracle-9i \"\" 0 ERP_ORACLE reinf - 001",
         "Como o ERP o abre numa instalação Oracle, pela fonte de dados ODBC ERP_ORACLE:"},
    };
    p.VejaTambem = "reinf(1)";
    return p;
}

namespace {

// True only when the one argument after the program name is among `nomes`. A normal start has
// eight arguments, so argc is 9 and a database or user called "--help" is never taken for the
// option.
bool UnicoArgumento(int argc, const char* const argv[],
                    std::initializer_list<std::string_view> nomes) {
    // The null check comes first because comparing a null pointer with a string_view is undefined.
    if (argc != 2 || !argv[1]) return false;
    // The comparison is by characters, whole and case-sensitive: "--Help" and "--help=x" do not
    // match.
    for (std::string_view n : nomes)
        if (argv[1] == n) return true;
    return false;
}

}  // namespace

bool PedeAjuda(int argc, const char* const argv[]) {
    // "--ajuda" works as well as the two spellings listed in the manual.
    return UnicoArgumento(argc, argv, {"-h", "--help", "--ajuda"});
}

bool PedeVersao(int argc, const char* const argv[]) {
    return UnicoArgumento(argc, argv, {"--version"});
}

}  // namespace nv::app
