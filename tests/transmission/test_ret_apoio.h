#pragma once
// What the return-reader tests share: the fixtures (answers shaped as the tax authority
// sends them), a temporary folder, and xmllint as the judge of the official XSDs.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace nvteste {

namespace fs = std::filesystem;

inline std::string LerArquivo(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void GravarArquivo(const fs::path& p, const std::string& texto) {
    std::ofstream f(p, std::ios::binary);
    f << texto;
}

inline fs::path PastaFixtures() {
    return fs::path(NV_SOURCE_DIR) / "tests" / "transmission" / "data";
}

inline std::string Fixture(const std::string& nome) {
    const fs::path p = PastaFixtures() / nome;
    if (!fs::exists(p)) ADD_FAILURE() << "fixture ausente: " << p;
    return LerArquivo(p);
}

// The text with the first occurrence of `de` replaced; a missing `de` fails the test, so
// that a fixture change cannot silently turn a case into a no-op.
inline std::string Trocar(std::string t, const std::string& de, const std::string& para) {
    const std::size_t p = t.find(de);
    EXPECT_NE(p, std::string::npos) << de;
    if (p != std::string::npos) t.replace(p, de.size(), para);
    return t;
}

// A folder of its own, removed with the object.
class TPastaTemp {
  public:
    TPastaTemp() {
        std::random_device rd;
        caminho_ = fs::temp_directory_path() /
                   ("nv-ret-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        fs::create_directories(caminho_);
    }
    ~TPastaTemp() {
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    TPastaTemp(const TPastaTemp&) = delete;
    TPastaTemp& operator=(const TPastaTemp&) = delete;
    const fs::path& Caminho() const { return caminho_; }

  private:
    fs::path caminho_;
};

struct TSaidaComando {
    int rc = -1;
    std::string texto;
};

inline TSaidaComando Executar(const std::string& comando) {
    TSaidaComando s;
    FILE* p = popen((comando + " 2>&1").c_str(), "r");
    if (!p) return s;
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) s.texto.append(buf.data(), n);
    s.rc = pclose(p);
    return s;
}

// The official schemas, with the two published 2.1.2 return files that libxml2 cannot
// compile (an empty minLength facet) corrected in a copy of the folder.
inline const fs::path& PastaSchemas() {
    static TPastaTemp pasta;
    static bool pronta = false;
    if (!pronta) {
        for (const auto& e : fs::directory_iterator(NV_SCHEMAS_DIR))
            if (e.path().extension() == ".xsd")
                fs::copy_file(e.path(), pasta.Caminho() / e.path().filename(),
                              fs::copy_options::overwrite_existing);
        for (const char* nome : {"evtRet-v2_01_02.xsd", "evtRetCons-v2_01_02.xsd"}) {
            const fs::path p = pasta.Caminho() / nome;
            std::string t = LerArquivo(p);
            const std::string defeito = "<xs:minLength value=\"\"/>";
            for (std::size_t i; (i = t.find(defeito)) != std::string::npos;)
                t.erase(i, defeito.size());
            GravarArquivo(p, t);
        }
        pronta = true;
    }
    return pasta.Caminho();
}

// Every Reinf document of the text with the schema it declares: the first is the whole
// text; each later one (an event return inside an evento) is cut from its start tag to
// its end tag. The schema file is named after the namespace: the part after
// ".../schemas/", its last slash turned into '-', then ".xsd".
inline std::vector<std::pair<std::string, std::string>> DocumentosReinf(const std::string& t) {
    static const std::string base = "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/";
    std::vector<std::pair<std::string, std::string>> r;
    for (std::size_t p = t.find(base); p != std::string::npos; p = t.find(base, p + 1)) {
        const std::size_t ini = p + base.size();
        std::string ns = t.substr(ini, t.find('"', ini) - ini);
        ns[ns.rfind('/')] = '-';
        const std::string xsd = ns + ".xsd";
        if (r.empty()) {
            r.emplace_back(xsd, t);
        } else {
            const std::size_t fim = t.find("</Reinf>", p);
            r.emplace_back(xsd, t.substr(p, fim == std::string::npos ? fim : fim + 8 - p));
        }
    }
    return r;
}

inline ::testing::AssertionResult XsdAceita(const std::string& xml, const std::string& xsd) {
    TPastaTemp pasta;
    const fs::path arq = pasta.Caminho() / "doc.xml";
    GravarArquivo(arq, xml);
    const TSaidaComando s = Executar("xmllint --noout --nonet --schema '" +
                                     (PastaSchemas() / xsd).string() + "' '" + arq.string() + "'");
    if (s.rc == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << xsd << " recusou o documento: " << s.texto;
}

}  // namespace nvteste
