// A batch shared by worker threads gives what one thread gives: the same lists, Ids,
// documents and files, every document accepted by the official XSD and by xmlsec1; a
// failing event is reported in the same words; and a process killed in the middle of a
// batch leaves no file half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "events/ReinfEventos.h"
#include "support_reinf.h"

using namespace nv;
using namespace nvteste;
namespace fs = std::filesystem;

namespace {

class PastaTemp {
  public:
    PastaTemp() {
        std::random_device rd;
        caminho_ = fs::temp_directory_path() /
                   ("nv-paralelo-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        fs::create_directories(caminho_);
    }
    ~PastaTemp() {
        std::error_code ec;
        fs::remove_all(caminho_, ec);
    }
    std::string Caminho() const { return caminho_.string() + "/"; }
    std::vector<std::string> Arquivos() const {
        std::vector<std::string> r;
        for (const auto& e : fs::directory_iterator(caminho_))
            r.push_back(e.path().filename().string());
        std::sort(r.begin(), r.end());
        return r;
    }

  private:
    fs::path caminho_;
};

std::string Ler(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// One fixed instant for every Id: with it the Ids, and so the digests and signatures,
// do not depend on when or in which thread each event was generated.
class RelogioFixo {
  public:
    RelogioFixo() : antigo_(TReinfEvento::Relogio) {
        TReinfEvento::Relogio = [] { return TDataHora{2026, 12, 1, 10, 20, 30}; };
    }
    ~RelogioFixo() { TReinfEvento::Relogio = antigo_; }

  private:
    std::function<TDataHora()> antigo_;
};

void Pagamento(r4010::TevtRetPF& e, int i) {
    e.Sequencia = i + 1;
    e.ideEvento.indRetif = TIndicadorRetificacao::irOriginal;
    e.ideEvento.perApur = "2026-11";
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
    e.ideEstab.tpInscEstab = TTipoInscricao::tiCNPJ;
    e.ideEstab.nrInscEstab = "11222333000181";
    char cpf[16];
    std::snprintf(cpf, sizeof cpf, "%011d", 10000000 + i);
    e.ideEstab.ideBenef.cpfBenef = cpf;
    e.ideEstab.ideBenef.nmBenef = "Beneficiário " + std::to_string(i);
    auto& pgto = e.ideEstab.ideBenef.idePgto.New();
    pgto.natRend = "10001";
    auto& info = pgto.infoPgto.New();
    info.dtFG = TDataHora::Data(2026, 11, 5);
    info.vlrRendBruto = 1000.5 + i;
    info.vlrRendTrib = 900.25 + i;
    info.vlrIR = 10.1;
}

void Reabertura(TevtReabreEvPer& e, int i) {
    e.Sequencia = 500 + i;
    e.ideEvento.perApur = "2026-0" + std::to_string(i + 1);
    e.ideEvento.procEmi = TProcessoEmissao::peAplicContribuinte;
    e.ideEvento.verProc = "1.0";
    e.ideContri.tpInsc = TTipoInscricao::tiCNPJ;
    e.ideContri.nrInsc = "11222333000181";
}

constexpr int kPagamentos = 14;

// A small mixed batch: payments (R-4010) and reopenings (R-2098), in two lists.
void Preencher(TEventos& eventos, int recusado = -1) {
    auto& re = eventos.ReinfEventos();
    for (int i = 0; i < kPagamentos; ++i) {
        auto& e = re.R4010().New().Evento();
        Pagamento(e, i);
        // A month that does not exist: written as given, refused by the schema.
        if (i == recusado) e.ideEvento.perApur = "2026-13";
    }
    for (int i = 0; i < 3; ++i) Reabertura(re.R2098().New().Evento(), i);
}

struct TSaidaLote {
    std::vector<std::string> Ids, Documentos, Arquivos, Conteudos;
    std::vector<int> Progresso;
    bool ProgressoNaMesmaThread = true;
};

TSaidaLote Rodar(int trabalhadores, const std::string& pasta) {
    TComponenteReinfTeste comp;
    comp.Cfg().Geral().Trabalhadores = trabalhadores;
    comp.Cfg().Arquivos().SetPathSalvar(pasta);
    TEventos eventos(&comp);
    Preencher(eventos);
    TSaidaLote s;
    const auto chamador = std::this_thread::get_id();
    eventos.OnProgresso = [&](int feitos, int total) {
        s.Progresso.push_back(feitos);
        EXPECT_EQ(total, kPagamentos + 3);
        if (std::this_thread::get_id() != chamador) s.ProgressoNaMesmaThread = false;
    };
    // Saved as "Gerar XML" saves: each file written while the next events are signed.
    {
        TGravacaoEventos gravacao(eventos.ReinfEventos());
        eventos.Processar(&gravacao);
        eventos.ConcluirGravacao(gravacao);
    }
    for (auto* l : eventos.ReinfEventos().Listas())
        for (int i = 0; i < l->Count(); ++i) {
            s.Ids.push_back(l->Evento(i).Id);
            s.Documentos.push_back(l->Evento(i).TextoXML);
        }
    for (int i = 0; i < eventos.Gerados().Count(); ++i) {
        const std::string caminho = eventos.Gerados()[i].Caminho + ".xml";
        s.Arquivos.push_back(fs::path(caminho).filename().string());
        s.Conteudos.push_back(Ler(caminho));
    }
    return s;
}

}  // namespace

TEST(ReinfEventosParalelo, MesmoResultadoComUmOuVariosTrabalhadores) {
    RelogioFixo relogio;
    PastaTemp p1, p2;
    const TSaidaLote um = Rodar(1, p1.Caminho());
    const TSaidaLote dois = Rodar(2, p2.Caminho());

    ASSERT_EQ(um.Documentos.size(), static_cast<std::size_t>(kPagamentos + 3));
    EXPECT_EQ(um.Ids, dois.Ids);
    EXPECT_EQ(um.Arquivos, dois.Arquivos);
    // Same instant, same content: the digests and the (deterministic) RSA signatures
    // agree too, so the documents are equal byte for byte.
    for (std::size_t i = 0; i < um.Documentos.size(); ++i)
        EXPECT_EQ(um.Documentos[i], dois.Documentos[i]) << "evento " << i;
    EXPECT_EQ(um.Conteudos, dois.Conteudos);
    EXPECT_EQ(p1.Arquivos(), p2.Arquivos()) << "nenhum arquivo a mais (temporário) na pasta";

    // Progress of every event, in order, on the caller's thread, for both.
    std::vector<int> esperado(kPagamentos + 3);
    for (std::size_t i = 0; i < esperado.size(); ++i) esperado[i] = static_cast<int>(i) + 1;
    EXPECT_EQ(um.Progresso, esperado);
    EXPECT_EQ(dois.Progresso, esperado);
    EXPECT_TRUE(dois.ProgressoNaMesmaThread);

    // The outside judges, on the documents the threads made.
    for (std::size_t i = 0; i < dois.Documentos.size(); ++i) {
        const std::string& doc = dois.Documentos[i];
        const bool pagamento = doc.find("<evtRetPF") != std::string::npos;
        EXPECT_TRUE(XmlsecVerifica(doc, pagamento ? "evtRetPF" : "evtReabreEvPer")) << i;
        EXPECT_TRUE(XsdAceita(doc, pagamento ? "evt4010PagtoBeneficiarioPF-v2_01_02.xsd"
                                             : "evtReabreEvPer-v2_01_02.xsd"))
            << i;
    }
}

TEST(ReinfEventosParalelo, EventoRecusadoComAsMesmasPalavras) {
    RelogioFixo relogio;
    std::string mensagens[2];
    for (int trabalhadores : {1, 2}) {
        SCOPED_TRACE(trabalhadores);
        PastaTemp pasta;
        TComponenteReinfTeste comp;
        comp.Cfg().Geral().Trabalhadores = trabalhadores;
        comp.Cfg().Arquivos().SetPathSalvar(pasta.Caminho());
        TEventos eventos(&comp);
        Preencher(eventos, 4);
        try {
            TGravacaoEventos gravacao(eventos.ReinfEventos());
            eventos.Processar(&gravacao);
            ADD_FAILURE() << "o evento recusado passou";
        } catch (const ENvReinfException& e) {
            mensagens[trabalhadores - 1] = e.what();
        }
        // The files of the events signed before and after it were being written: a
        // batch that fails leaves none of them.
        EXPECT_TRUE(pasta.Arquivos().empty());
        auto& lista = eventos.ReinfEventos().R4010();
        EXPECT_FALSE(lista.Evento(4).MensagemValidacao.empty());
        EXPECT_TRUE(lista.Evento(3).MensagemValidacao.empty());
        if (trabalhadores > 1) {
            // The others went on: each one signed and accepted.
            for (int i = 0; i < lista.Count(); ++i) {
                if (i == 4) continue;
                EXPECT_NE(lista.Evento(i).TextoXML.find("<SignatureValue>"), std::string::npos)
                    << i;
                EXPECT_TRUE(lista.Evento(i).MensagemValidacao.empty()) << i;
            }
        }
    }
    EXPECT_EQ(mensagens[0].rfind(
                  "Falha na validação dos dados do evento: evt4010PagtoBeneficiarioPF-v2_01_02", 0),
              0u)
        << mensagens[0];
    EXPECT_EQ(mensagens[0], mensagens[1]);
}

// With fewer files allowed open than the batch has events, the writer stops writing
// ahead at the budget (a fuller batch would have to name files before knowing that the
// batch succeeds) and writes the rest once every event is done. Run in a child process
// whose descriptor limit is lowered.
TEST(ReinfEventosParalelo, LoteMaiorQueOLimiteDeArquivosAbertos) {
    RelogioFixo relogio;
    PastaTemp referencia;
    const TSaidaLote esperado = Rodar(1, referencia.Caminho());
    for (int recusado : {-1, 12}) {
        SCOPED_TRACE(recusado);
        PastaTemp pasta;
        std::fflush(nullptr);
        const pid_t filho = fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            // Half of it, 12, for the batch: less than its 17 events.
            rlimit limite{24, 24};
            if (setrlimit(RLIMIT_NOFILE, &limite) != 0) _exit(4);
            TComponenteReinfTeste comp;
            comp.Cfg().Geral().Trabalhadores = 2;
            comp.Cfg().Arquivos().SetPathSalvar(pasta.Caminho());
            TEventos eventos(&comp);
            Preencher(eventos, recusado);
            try {
                TGravacaoEventos gravacao(eventos.ReinfEventos());
                eventos.Processar(&gravacao);
                eventos.ConcluirGravacao(gravacao);
            } catch (const ENvReinfException&) {
                _exit(2);
            } catch (...) {
                _exit(3);
            }
            _exit(eventos.Gerados().Count() == kPagamentos + 3 ? 0 : 5);
        }
        int estado = 0;
        waitpid(filho, &estado, 0);
        ASSERT_TRUE(WIFEXITED(estado));
        if (recusado < 0) {
            EXPECT_EQ(WEXITSTATUS(estado), 0);
            ASSERT_EQ(pasta.Arquivos(), referencia.Arquivos());
            for (const std::string& nome : pasta.Arquivos())
                EXPECT_EQ(Ler(pasta.Caminho() + nome), Ler(referencia.Caminho() + nome)) << nome;
        } else {
            EXPECT_EQ(WEXITSTATUS(estado), 2);
            EXPECT_TRUE(pasta.Arquivos().empty());
        }
    }
    EXPECT_EQ(esperado.Arquivos.size(), static_cast<std::size_t>(kPagamentos + 3));
}

// A key in software is lent to each thread as a facade of its own, signing as the
// component's does; a facade without a loadable key has nothing to lend.
TEST(ReinfEventosParalelo, AssinadorParaleloSoDeChaveEmSoftware) {
    TComponenteReinfTeste comp;
    auto copia = comp.SSL().CriarAssinadorParalelo();
    ASSERT_TRUE(copia);
    EXPECT_EQ(copia->DadosCertificado().CertificadoBase64,
              comp.SSL().DadosCertificado().CertificadoBase64);
    const std::string dados = "texto qualquer";
    EXPECT_EQ(copia->CalcHash(dados, TSSLDgst::dgstSHA256, outBinary, true),
              comp.SSL().CalcHash(dados, TSSLDgst::dgstSHA256, outBinary, true));
}

// The child process saves the same batch over and over, each time with a different
// comment at the end of every document, and is killed at some moment of it: every file
// in the folder is one complete version, and nothing else is there.
TEST(ReinfEventosParalelo, ProcessoMortoNoMeioDoLoteNaoDeixaArquivoPelaMetade) {
    std::size_t vistos = 0;
    for (int atraso : {0, 40, 120, 300, 600}) {
        SCOPED_TRACE(atraso);
        PastaTemp pasta;
        std::fflush(nullptr);
        const pid_t filho = fork();
        ASSERT_GE(filho, 0);
        if (filho == 0) {
            TComponenteReinfTeste comp;
            comp.Cfg().Geral().Trabalhadores = 2;
            comp.Cfg().Arquivos().SetPathSalvar(pasta.Caminho());
            TEventos eventos(&comp);
            Preencher(eventos);
            try {
                eventos.Processar();
                std::vector<std::string> base;
                for (int i = 0; i < kPagamentos; ++i)
                    base.push_back(eventos.ReinfEventos().R4010()[i].Evento().TextoXML);
                for (int volta = 0;; ++volta) {
                    for (int i = 0; i < kPagamentos; ++i)
                        eventos.ReinfEventos().R4010()[i].Evento().TextoXML =
                            base[static_cast<std::size_t>(i)] + "<!-- volta " +
                            std::to_string(volta) + " -->";
                    // Alternately the separate save and the one that writes while the
                    // batch is signed.
                    if (volta % 2 == 0) {
                        eventos.SalvarArquivos();
                    } else {
                        TGravacaoEventos gravacao(eventos.ReinfEventos());
                        eventos.Processar(&gravacao);
                        eventos.ConcluirGravacao(gravacao);
                    }
                }
            } catch (...) {
            }
            _exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200 + atraso));
        kill(filho, SIGKILL);
        int estado = 0;
        waitpid(filho, &estado, 0);
        ASSERT_TRUE(WIFSIGNALED(estado)) << "o filho terminou sozinho: " << estado;

        vistos += pasta.Arquivos().size();
        for (const std::string& nome : pasta.Arquivos()) {
            SCOPED_TRACE(nome);
            EXPECT_EQ(nome.find(".nvgravar-"), std::string::npos);
            const std::string texto = Ler(pasta.Caminho() + nome);
            ASSERT_GE(texto.size(), 20u);
            EXPECT_EQ(texto.substr(texto.size() - 2), "\r\n");
            const std::size_t fim = texto.rfind("</Reinf>");
            ASSERT_NE(fim, std::string::npos);
            const std::string cauda = texto.substr(fim + 8);
            // Either the plain document (a reopening) or a whole commented version.
            if (cauda != "\r\n") {
                EXPECT_EQ(cauda.rfind("<!-- volta ", 0), 0u) << cauda;
                EXPECT_TRUE(cauda.size() > 6 && cauda.compare(cauda.size() - 6, 6, " -->\r\n") == 0)
                    << cauda;
            }
        }
    }
    // Some kill came while files were being saved, not only before.
    EXPECT_GT(vistos, 0u);
}
