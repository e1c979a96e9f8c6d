// The nature-of-income list of the payment editors: the 232 codes in the editors' order,
// each description the official one written together and cut at 56 characters (checked
// against the tax authority's table when ../shared/data holds it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "workflow/NaturezasRendimento.h"

using namespace nv;

namespace {

std::vector<std::string> CodigosEsperados() {
    // Both ends of a range are included, and the ranges add up to 232 codes. The gaps are
    // deliberate data: 17015 and 17025 are absent, and the lookup test below expects -1 for them.
    const std::pair<int, int> faixas[] = {
        {10001, 10010}, {11001, 11005}, {12001, 12052}, {12099, 12099}, {13001, 13026},
        {13098, 13099}, {14001, 14008}, {14099, 14099}, {15001, 15052}, {15099, 15099},
        {16001, 16006}, {17001, 17014}, {17016, 17024}, {17026, 17050}, {17099, 17099},
        {18001, 18008}, {19001, 19001}, {19009, 19009}, {20001, 20009}};
    std::vector<std::string> r;
    for (const auto& [de, ate] : faixas)
        for (int c = de; c <= ate; ++c) r.push_back(std::to_string(c));
    return r;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), that is, one per character:
// "í" takes two bytes and counts once.
std::size_t Caracteres(const std::string& s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The first `n` characters of a UTF-8 text.
std::string Primeiros(const std::string& s, std::size_t n) {
    // Stops at the lead byte of character n + 1, so a character is never split: the first 2 of
    // "vínculo" are "ví", 3 bytes. A shorter text comes back whole.
    std::size_t i = 0, vistos = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (vistos == n) break;
            ++vistos;
        }
    }
    return s.substr(0, i);
}

TEST(NaturezasRendimento, CodigosNaOrdemDosEditores) {
    const auto esperados = CodigosEsperados();
    // Has to stop the test on a mismatch, because the loop indexes both lists up to
    // kQuantidadeNaturezas.
    ASSERT_EQ(esperados.size(), kQuantidadeNaturezas);
    for (std::size_t i = 0; i < kQuantidadeNaturezas; ++i) {
        const TNaturezaRendimento& n = kNaturezasRendimento[i];
        EXPECT_EQ(n.Codigo, esperados[i]) << i;
        const std::string d = n.Descricao;
        EXPECT_FALSE(d.empty()) << n.Codigo;
        EXPECT_LE(Caracteres(d), 56u) << n.Codigo;
        EXPECT_EQ(d.find(' '), std::string::npos) << n.Codigo;
        EXPECT_EQ(IndiceNatureza(n.Codigo), static_cast<int>(i));
    }
    EXPECT_EQ(TextoNatureza(kNaturezasRendimento[0]),
              "10001 Rendimentodecorrentedotrabalhocomvínculoempregatício");
    EXPECT_EQ(TextoNatureza(kNaturezasRendimento[IndiceNatureza("12099")]),
              "12099 DemaisrendimentosdeCapital");
    EXPECT_EQ(TextoNatureza(kNaturezasRendimento[IndiceNatureza("17099")]), "17099 Demaisserviços");
    // The two gaps, a code past the end, the empty text, and a shorter and a longer relative of
    // 10001: only a whole code may match.
    for (const char* fora : {"17015", "17025", "20010", "", "1000", "100011"})
        EXPECT_EQ(IndiceNatureza(fora), -1) << fora;
}

TEST(NaturezasRendimento, DescricoesDaTabelaOficial) {
    const std::filesystem::path csv = std::filesystem::path(NV_SOURCE_DIR) / ".." / "shared" /
                                      "data" / "natureza-rendimentos.csv";
    std::ifstream f(csv, std::ios::binary);
    if (!f) GTEST_SKIP() << "tabela oficial ausente: " << csv;
    std::map<std::string, std::string> oficial;
    for (std::string linha; std::getline(f, linha);) {
        // The file is read in binary and getline removes only "\n", so the "\r" of a Windows line
        // ending would stay in the description.
        if (!linha.empty() && linha.back() == '\r') linha.pop_back();
        const auto p = linha.find(';');
        if (p == std::string::npos) continue;
        std::string d = linha.substr(p + 1);
        if (d.size() >= 2 && d.front() == '"' && d.back() == '"') {
            d = d.substr(1, d.size() - 2);
            // Each doubled quote of the CSV becomes one. The search resumes after the quote that
            // was kept, so it is not paired again.
            for (auto q = d.find("\"\""); q != std::string::npos; q = d.find("\"\"", q + 1))
                d.erase(q, 1);
        }
        std::string junto;
        for (char c : d)
            if (c != ' ' && c != '\t') junto += c;
        // Blanks are removed before the cut, so the 56 characters are counted on the joined text.
        // Cutting first would give shorter descriptions.
        oficial[linha.substr(0, p)] = Primeiros(junto, 56);
    }
    for (const TNaturezaRendimento& n : kNaturezasRendimento) {
        ASSERT_TRUE(oficial.count(n.Codigo)) << n.Codigo;
        EXPECT_EQ(n.Descricao, oficial[n.Codigo]) << n.Codigo;
    }
}

}  // namespace
