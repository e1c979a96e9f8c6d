#pragma once
// Shared by the manual tests: running a shell command, the lines of a text, and the
// check that a page groff rendered holds every line of a --help text, in order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nv::teste {

struct TExecucao {
    int rc = -1;
    std::string saida, erros;
};

inline std::string LerArquivo(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// `comando` through the shell, its output and errors kept in `pasta`; no input.
inline TExecucao Executar(const std::string& comando, const std::filesystem::path& pasta) {
    const std::string linha = "{ " + comando + " ; } >'" + (pasta / "out").string() + "' 2>'" +
                              (pasta / "err").string() + "' </dev/null";
    const int st = std::system(linha.c_str());
    TExecucao r;
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.saida = LerArquivo(pasta / "out");
    r.erros = LerArquivo(pasta / "err");
    return r;
}

inline bool TemGroff() {
    return std::system("command -v groff >/dev/null 2>&1") == 0;
}

inline std::vector<std::string> Linhas(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);) r.push_back(l);
    return r;
}

// Runs of blanks as one space, none at the ends.
inline std::string Normalizado(const std::string& texto) {
    std::string r;
    bool branco = true;
    for (char c : texto) {
        const bool b = c == ' ' || c == '\n' || c == '\t';
        if (b && !branco) r += ' ';
        if (!b) r += c;
        branco = b;
    }
    if (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

// Every line of the terminal form `texto` but headings and group titles is in the
// rendered page `man`, in the same order; the lines of the sections named in `fora` are
// not looked for.
inline void ConfereNaPagina(const std::string& texto, const std::string& man,
                            const std::vector<std::string>& fora = {}) {
    const std::string m = Normalizado(man);
    std::size_t pos = 0;
    bool pular = false;
    for (const auto& l : Linhas(texto)) {
        if (l.empty()) continue;
        if (l[0] != ' ') {
            pular = std::find(fora.begin(), fora.end(), l) != fora.end();
            continue;
        }
        if (pular || l.compare(0, 4, "    ") != 0) continue;
        const std::string procura = Normalizado(l);
        const std::size_t achado = m.find(procura, pos);
        ASSERT_NE(achado, std::string::npos) << "[" << procura << "] não está na página:\n" << man;
        pos = achado + procura.size();
    }
}

// groff's warnings on a man page, and the page rendered as plain text.
inline std::pair<std::string, std::string> Groff(const std::filesystem::path& pagina,
                                                 const std::filesystem::path& pasta) {
    const std::string arquivo = "'" + pagina.string() + "'";
    const TExecucao avisos = Executar("groff -man -ww -z " + arquivo, pasta);
    const TExecucao r = Executar("groff -man -Tutf8 -P-cbou " + arquivo, pasta);
    return {avisos.erros + (avisos.rc == 0 ? "" : "groff falhou\n"),
            r.saida + (r.rc == 0 ? "" : r.erros)};
}

}  // namespace nv::teste
