/*
 * Finds the web address of a service in an INI table of sections and keys. LerLinhasServicos
 * supplies the lines, from the override file or from the built-in text, and Carregar turns them
 * into sections that keep their pairs in file order. LerURL then resolves a section, a service and
 * a layout number, trying the numbered keys before the bare one. Carregar has to run first: on an
 * empty table the lookups return empty text and raise nothing. Names are compared without regard
 * to ASCII case.
 */
#include "transmission/ServicosReinf.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "frame/DFeSSL.h"

namespace nv {

namespace {

// Two production values end in a blank, as in the table the program has always
// carried; the reading trims them.
constexpr std::string_view kTabela =
    ";;;;;;;;;;;;;; ENDERECOS DO Reinf ;;;;;;;;;;;;;;;;\n"
    "[Reinf_H]\n"
    "EnviarLoteEventos_1.30=https://preprodefdreinf.receita.fazenda.gov.br/RecepcaoLoteReinf.svc\n"
    "ConsultarLoteEventos_1.30=https://preprodefdreinf.receita.fazenda.gov.br/ConsultasReinf.svc\n"
    "EnviarLoteEventos_1.32=https://preprodefdreinf.receita.fazenda.gov.br/WsREINF/"
    "RecepcaoLoteReinf.svc\n"
    "ConsultarLoteEventos_1.32=https://preprodefdreinf.receita.fazenda.gov.br/WsREINF/"
    "ConsultasReinf.svc\n"
    "EnviarLoteEventos_1.40=https://preprodefdreinf.receita.fazenda.gov.br/WsREINF/"
    "RecepcaoLoteReinf.svc\n"
    "ConsultarLoteEventos_1.40=https://preprodefdreinf.receita.fazenda.gov.br/WsREINFConsultas/"
    "ConsultasReinf.svc\n"
    "EnviarLoteEventos_2.10=https://pre-reinf.receita.economia.gov.br/recepcao/lotes\n"
    "ConsultarLoteEventos_2.10=https://pre-reinf.receita.economia.gov.br/consulta\n"
    "\n"
    "[Reinf_P]\n"
    "EnviarLoteEventos_1.30=https://reinf.receita.fazenda.gov.br/RecepcaoLoteReinf.svc\n"
    "ConsultarLoteEventos_1.30=https://reinf.receita.fazenda.gov.br/ConsultasReinf.svc\n"
    "EnviarLoteEventos_1.32=https://reinf.receita.fazenda.gov.br/WsREINF/RecepcaoLoteReinf.svc \n"
    "ConsultarLoteEventos_1.32=https://reinf.receita.fazenda.gov.br/WsREINF/ConsultasReinf.svc \n"
    "EnviarLoteEventos_1.40=https://reinf.receita.fazenda.gov.br/WsREINF/RecepcaoLoteReinf.svc\n"
    "ConsultarLoteEventos_1.40=https://reinf.receita.fazenda.gov.br/WsREINFConsultas/"
    "ConsultasReinf.svc\n"
    "EnviarLoteEventos_2.10=https://reinf.receita.economia.gov.br/recepcao/lotes\n"
    "ConsultarLoteEventos_2.10=https://reinf.receita.economia.gov.br/consulta\n";

// Line breaks are included so that the same set can tell whether a whole file holds nothing but
// blanks.
constexpr std::string_view kBrancos = " \t\r\n\f\v";

std::string Aparar(std::string_view s) {
    const std::size_t i = s.find_first_not_of(kBrancos);
    if (i == std::string_view::npos) return {};
    const std::size_t f = s.find_last_not_of(kBrancos);
    return std::string(s.substr(i, f - i + 1));
}

// Only ASCII letters change, whatever the locale; the bytes of accented letters pass through as
// they are.
char Maiuscula(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string Maiusculas(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = Maiuscula(c);
    return r;
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Maiuscula(a[i]) != Maiuscula(b[i])) return false;
    return true;
}

// Hundredths of a layout number, so that 1.51 and 2.10 compare exactly.
long Centesimos(double numero) {
    // Rounding matters because a product can fall just under the whole number: 1.15 * 100.0 gives
    // 114.99999999999999, which truncation would turn into 114.
    return std::lround(numero * 100.0);
}

// "1.40" (or "1,40", "2.1", "2") -> hundredths; false for anything else.
bool LerNumero(std::string_view texto, long& centesimos) {
    if (texto.empty()) return false;
    long inteiro = 0, fracao = 0;
    int casas = 0;
    bool separador = false, digitos = false;
    for (char c : texto) {
        if (c >= '0' && c <= '9') {
            digitos = true;
            if (!separador) {
                // Checked before the multiplication, so the whole part stays at 1000009 or less
                // and the hundredths fit a 32-bit long.
                if (inteiro > 100000) return false;
                inteiro = inteiro * 10 + (c - '0');
            } else {
                if (casas == 2) {
                    // Extra zeros are harmless: "1.400" gives 140, while "1.401" is refused.
                    if (c != '0') return false;  // more precision than a key carries
                    continue;
                }
                fracao = fracao * 10 + (c - '0');
                ++casas;
            }
        } else if ((c == '.' || c == ',') && !separador) {
            separador = true;
        } else {
            return false;
        }
    }
    if (!digitos) return false;
    // A single decimal counts tenths: "2.1" leaves fracao at 1, which becomes 10, and the result
    // is 210, the same as for "2.10".
    if (casas == 1) fracao *= 10;
    centesimos = inteiro * 100 + fracao;
    return true;
}

}  // namespace

std::string_view TextoServicosReinf() {
    return kTabela;
}

std::vector<std::string> DividirLinhas(std::string_view texto) {
    std::vector<std::string> linhas;
    std::size_t ini = 0;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] != '\n' && texto[i] != '\r') continue;
        linhas.emplace_back(texto.substr(ini, i - ini));
        // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') ++i;
        ini = i + 1;
    }
    // Text after the last line break is still a line; a text that ends in a break gets no empty
    // line added.
    if (ini < texto.size()) linhas.emplace_back(texto.substr(ini));
    return linhas;
}

std::vector<std::string> LerLinhasServicos(const std::string& arquivo) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!arquivo.empty() && fs::exists(arquivo, ec)) {
        // Tested apart because on Linux opening a folder for reading can succeed and only the read
        // fails.
        if (fs::is_directory(arquivo, ec))
            throw ENvDFeException("O arquivo de serviços " + arquivo + " é uma pasta.");
        std::ifstream f(arquivo, std::ios::binary);
        if (!f)
            throw ENvDFeException("Não foi possível ler o arquivo de serviços " + arquivo + ": " +
                                  std::strerror(errno));
        std::ostringstream s;
        s << f.rdbuf();
        if (f.bad()) throw ENvDFeException("Não foi possível ler o arquivo de serviços " + arquivo);
        std::string texto = s.str();
        // With the byte order mark left in, a first line such as "[Reinf_H]" would not start with
        // "[" and its section would be missed.
        if (texto.compare(0, 3, "\xEF\xBB\xBF") == 0) texto.erase(0, 3);
        if (texto.find_first_not_of(kBrancos) != std::string::npos) return DividirLinhas(texto);
    }
    return DividirLinhas(kTabela);
}

std::string SecaoServicos(TnvTipoAmbiente ambiente) {
    // Any value other than taHomologacao selects production.
    return ambiente == TnvTipoAmbiente::taHomologacao ? "Reinf_H" : "Reinf_P";
}

double NumeroLeiauteServicos(TVersaoReinf versao) {
    return VersaoReinfNumero(versao);
}

std::string FormatarNumeroLeiaute(double numero) {
    // The fixed two decimals give 1.4 the trailing zero that the table's keys carry.
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", numero);
    return b;
}

void TServicosReinf::Limpar() {
    FSecoes.clear();
    FCarregado = false;
}

void TServicosReinf::Carregar(const std::vector<std::string>& linhas) {
    FSecoes.clear();
    // Points into FSecoes, whose growth can move the elements; it stays valid because the only
    // insertion reassigns it at once.
    TSecao* atual = nullptr;
    for (const std::string& bruta : linhas) {
        const std::string linha = Aparar(bruta);
        if (linha.empty() || linha[0] == ';') continue;
        if (linha.front() == '[') {
            const std::size_t fim = linha.find(']');
            // Without a closing bracket the rest of the line is the name. In "[Reinf_H]" the
            // bracket is at 8, so 7 characters are taken from position 1.
            const std::string nome =
                Aparar(linha.substr(1, fim == std::string::npos ? std::string::npos : fim - 1));
            atual = nullptr;
            // A section that appears again continues the first one, so its keys are appended there
            // and names in FSecoes stay unique.
            for (TSecao& s : FSecoes)
                if (IguaisSemCaixa(s.Nome, nome)) atual = &s;
            if (!atual) atual = &FSecoes.emplace_back(TSecao{nome, {}});
            continue;
        }
        // Keys ahead of the first section header belong nowhere and are dropped.
        if (!atual) continue;
        // Only the first "=" separates, so an address may itself contain "=".
        const std::size_t igual = linha.find('=');
        if (igual == std::string::npos) continue;
        std::string chave = Aparar(std::string_view(linha).substr(0, igual));
        if (chave.empty()) continue;
        atual->Chaves.emplace_back(std::move(chave),
                                   Aparar(std::string_view(linha).substr(igual + 1)));
    }
    FCarregado = true;
}

const TServicosReinf::TSecao* TServicosReinf::Secao(const std::string& nome) const {
    for (const TSecao& s : FSecoes)
        if (IguaisSemCaixa(s.Nome, nome)) return &s;
    return nullptr;
}

std::string TServicosReinf::Valor(const std::string& secao, const std::string& chave) const {
    const TSecao* s = Secao(secao);
    if (!s) return {};
    // With a repeated key the first one wins. A key with an empty value looks the same to the
    // caller as an absent one.
    for (const auto& [k, v] : s->Chaves)
        if (IguaisSemCaixa(k, chave)) return v;
    return {};
}

std::string TServicosReinf::LerURL(const std::string& secao, const std::string& servico,
                                   double versao) const {
    const TSecao* s = Secao(secao);
    if (!s) return {};
    // The "_" is part of the prefix so that a service whose name merely begins like another one is
    // not matched.
    const std::string prefixo = Maiusculas(servico + "_");

    std::string url = Valor(secao, prefixo + FormatarNumeroLeiaute(versao));
    if (!url.empty()) return url;

    // The closest earlier layout that has the service.
    const long pedido = Centesimos(versao);
    // Starts below any number LerNumero can give, so even a key numbered 0 can be chosen.
    long melhor = -1;
    const std::string* escolhido = nullptr;
    for (const auto& [k, v] : s->Chaves) {
        if (k.size() <= prefixo.size() || Maiusculas(k.substr(0, prefixo.size())) != prefixo)
            continue;
        long numero = 0;
        // Keys whose ending is not a layout number take no part in the search.
        if (!LerNumero(std::string_view(k).substr(prefixo.size()), numero)) continue;
        // With the built-in table, 2.22 asks for 222 and gets the 2.10 key (210), and 1.51 gets
        // the 1.40 key (140). Of keys with equal numbers, such as "2.1" and "2.10", the first
        // stays.
        if (numero <= pedido && numero > melhor) {
            melhor = numero;
            escolhido = &v;
        }
    }
    if (escolhido) return *escolhido;
    return Valor(secao, servico);
}

}  // namespace nv
