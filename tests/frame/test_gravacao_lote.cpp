// Files written in one batch: none has its name before the batch is concluded, all have
// their whole text after it, a batch given up leaves the old files as they were, and a
// replaced file keeps its permissions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "frame/ArquivoAtomico.h"
#include "frame/DFeSSL.h"

using namespace nv;
namespace fs = std::filesystem;

namespace {

struct Pasta {
    fs::path caminho;
    Pasta() {
        std::random_device rd;
        caminho = fs::temp_directory_path() / ("nv-lote-" + std::to_string(rd()));
        fs::create_directories(caminho);
    }
    ~Pasta() {
        std::error_code ec;
        fs::remove_all(caminho, ec);
    }
    std::string Arq(const std::string& nome) const { return (caminho / nome).string(); }
    std::size_t Entradas() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(caminho), fs::directory_iterator{}));
    }
};

std::string Ler(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(GravacaoEmLote, NomesSoAoConcluir) {
    Pasta p;
    std::ofstream(p.Arq("velho.xml")) << "antigo";
    {
        TGravacaoEmLote lote;
        lote.Adicionar(p.Arq("novo.xml"), "<a/>");
        lote.Adicionar(p.Arq("velho.xml"), "<b/>");
        lote.Adicionar(p.Arq("sub/outro.xml"), "<c/>");
        EXPECT_EQ(lote.Pendentes(), 3u);
        // Written, flushed later, named later: nothing new is visible yet.
        EXPECT_FALSE(fs::exists(p.Arq("novo.xml")));
        EXPECT_EQ(Ler(p.Arq("velho.xml")), "antigo");
        lote.Concluir();
        EXPECT_EQ(lote.Pendentes(), 0u);
    }
    EXPECT_EQ(Ler(p.Arq("novo.xml")), "<a/>");
    EXPECT_EQ(Ler(p.Arq("velho.xml")), "<b/>");
    EXPECT_EQ(Ler(p.Arq("sub/outro.xml")), "<c/>");
    // No temporary name is left behind: the two files and the subfolder.
    EXPECT_EQ(p.Entradas(), 3u);
}

TEST(GravacaoEmLote, LoteAbandonadoNaoDeixaNada) {
    Pasta p;
    std::ofstream(p.Arq("velho.xml")) << "antigo";
    {
        TGravacaoEmLote lote;
        lote.Adicionar(p.Arq("velho.xml"), "<novo/>");
        lote.Adicionar(p.Arq("novo.xml"), "<novo/>");
    }
    EXPECT_EQ(Ler(p.Arq("velho.xml")), "antigo");
    EXPECT_EQ(p.Entradas(), 1u);
}

// Flushed early, the files are still nameless: given up, the batch leaves nothing; the
// files written after the flush are flushed and named with the others.
TEST(GravacaoEmLote, DescargaAdiantadaNaoDaNomes) {
    for (const bool concluir : {false, true}) {
        SCOPED_TRACE(concluir ? "concluído" : "abandonado");
        Pasta p;
        std::ofstream(p.Arq("velho.xml")) << "antigo";
        {
            TGravacaoEmLote lote;
            lote.Adicionar(p.Arq("velho.xml"), "<a/>");
            lote.Adicionar(p.Arq("novo.xml"), "<b/>");
            lote.Adiantar();
            EXPECT_EQ(Ler(p.Arq("velho.xml")), "antigo");
            EXPECT_EQ(p.Entradas(), 1u);
            lote.Adicionar(p.Arq("depois.xml"), "<c/>");
            if (concluir) lote.Concluir();
        }
        EXPECT_EQ(Ler(p.Arq("velho.xml")), concluir ? "<a/>" : "antigo");
        EXPECT_EQ(p.Entradas(), concluir ? 3u : 1u);
        if (concluir) {
            EXPECT_EQ(Ler(p.Arq("novo.xml")), "<b/>");
            EXPECT_EQ(Ler(p.Arq("depois.xml")), "<c/>");
        }
    }
}

TEST(GravacaoEmLote, SubstituidoMantemAsPermissoes) {
    Pasta p;
    const std::string alvo = p.Arq("restrito.xml");
    std::ofstream(alvo) << "antigo";
    fs::permissions(alvo, fs::perms::owner_read | fs::perms::owner_write);
    TGravacaoEmLote lote;
    lote.Adicionar(alvo, "<novo/>");
    lote.Concluir();
    EXPECT_EQ(Ler(alvo), "<novo/>");
    EXPECT_EQ(fs::status(alvo).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(GravacaoEmLote, PastaQueNaoSePodeCriarRecusaSoAqueleArquivo) {
    Pasta p;
    std::ofstream(p.Arq("arquivo")) << "x";
    TGravacaoEmLote lote;
    lote.Adicionar(p.Arq("bom.xml"), "<a/>");
    EXPECT_THROW(lote.Adicionar(p.Arq("arquivo/sub/ruim.xml"), "<b/>"), ENvDFeException);
    lote.Concluir();
    EXPECT_EQ(Ler(p.Arq("bom.xml")), "<a/>");
}
