// The service's rules as the sandbox judges them: an R-1000 in force first, one original
// event per key, rectification by the receipt of the current version, exclusion by
// R-9000, closing and reopening of both series, receipts in the official pattern. Every
// answer is judged by the official return XSDs and its signature by xmlsec1.
#include <algorithm>
#include <functional>
#include <regex>
#include <set>

#include "support_sandbox.h"

using namespace teste;

namespace {

const char* const kXsdRetornoLote = "retornoLoteEventosAssincrono-v1_00_00.xsd";
// Five groups split by hyphens; in 999999-00-2010-2601-999 the third is the event's kind and the
// fourth its period as two-digit year and month, 2026-01.
const std::regex kPadraoRecibo("[0-9]{1,18}-[0-9]{2}-[0-9]{4}-[0-9]{4}-[0-9]{1,18}");

// Changes to an event template before it is signed: text replacements, or any edit.
using TAjustes = std::vector<std::pair<std::string, std::string>>;
using TAjuste = std::function<void(std::string&)>;

// Replacements made before signing; each must find its text.
TAjuste Trocas(TAjustes ajustes) {
    return [ajustes = std::move(ajustes)](std::string& x) {
        for (const auto& [de, para] : ajustes) {
            // Without this check a template whose text changed would be sent unaltered, and a test
            // could pass or fail for a reason it does not name.
            EXPECT_NE(x.find(de), std::string::npos) << de;
            Trocar(x, de, para);
        }
    };
}

// One contributor's road through a sandbox: events signed with fresh Ids, each batch
// sent as one lot and consulted, every answer checked by its XSD and its signature.
class TContribuinteTeste {
  public:
    // Only a reference is kept, so the sandbox must outlive this object; the tests declare it
    // first.
    explicit TContribuinteTeste(TSandbox& s) : FSandbox(s) {}

    std::string Evento(const std::string& modelo, const std::string& perApur = "2026-01",
                       const TAjuste& ajuste = nullptr) {
        // The counter is raised on each call, so no two events of one object share an Id and a
        // refusal cannot come from a repeated one. The contributor is fixed at 11222333.
        return EventoAssinado(modelo, IdEvento(++FSeq), "11222333", perApur, ajuste);
    }
    std::string Evento(const std::string& modelo, const std::string& perApur,
                       const TAjustes& ajustes) {
        return Evento(modelo, perApur, Trocas(ajustes));
    }

    // Sends the events as one lot, consults it by the protocol received and returns the events'
    // documents in the order of the answer, so docs[i] is the verdict on eventos[i]. The checks
    // are EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    std::vector<std::string> Enviar(const std::vector<std::string>& eventos) {
        TRespostaHttp r = FSandbox.EnviarLote2(Lote2(eventos));
        EXPECT_EQ(r.status, 201) << r.corpo;
        TRespostaHttp c = FSandbox.ConsultarLote2(Campo(r.corpo, "protocoloEnvio"));
        EXPECT_EQ(c.status, 200) << c.corpo;
        EXPECT_TRUE(XsdAceita(c.corpo, kXsdRetornoLote));
        std::vector<std::string> docs;
        for (const auto& [id, doc] : RetornosEventos2(c.corpo)) {
            EXPECT_TRUE(XsdAceita(doc, XsdDoRetorno(doc)));
            EXPECT_TRUE(AssinaturaValida(doc, RaizDoRetorno(doc)));
            docs.push_back(doc);
        }
        EXPECT_EQ(docs.size(), eventos.size()) << c.corpo;
        // Guarantees one document per event even when the answer brought fewer, so callers may
        // index freely. The added ones are empty: with 3 sent and 2 answered, docs[2] is an empty
        // string, and the count check above has already failed.
        docs.resize(eventos.size());
        return docs;
    }

    std::string Enviar(const std::string& evento) { return Enviar(std::vector{evento}).at(0); }

  private:
    TSandbox& FSandbox;
    // Ids start at 1. A second object on the same sandbox would count from 1 again and repeat
    // them.
    int FSeq = 0;
};

::testing::AssertionResult Aceito(const std::string& doc) {
    // Acceptance takes three signs together: code 0, no occurrence at all and a receipt in the
    // official pattern. An empty receipt fails the pattern.
    if (Campo(doc, "cdRetorno") == "0" && Campos(doc, "codResp").empty() &&
        std::regex_match(Campo(doc, "nrRecArqBase"), kPadraoRecibo))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "evento não aceito:\n" << doc;
}

::testing::AssertionResult Recusado(const std::string& doc, const std::string& codigo) {
    const auto codigos = Campos(doc, "codResp");
    // A refusal must be complete: code 1, no receipt, the expected code among the occurrences, and
    // both a description and a place of the error. Further codes beside the expected one are
    // tolerated.
    if (Campo(doc, "cdRetorno") == "1" && Campo(doc, "nrRecArqBase").empty() &&
        std::find(codigos.begin(), codigos.end(), codigo) != codigos.end() &&
        !Campo(doc, "dscResp").empty() && !Campo(doc, "localErroAviso").empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "esperava a recusa " << codigo << ":\n" << doc;
}

// Refused events have no receipt, so an empty result shows that the event was not accepted;
// several tests assert that it is not empty before building on it.
std::string Recibo(const std::string& doc) {
    return Campo(doc, "nrRecArqBase");
}

bool Menciona(const std::string& doc, const std::string& texto) {
    // A substring is enough, so a test pins the receipt, period or word that matters and leaves
    // the rest of the message free.
    return Campo(doc, "dscResp").find(texto) != std::string::npos;
}

TAjustes Retificacao(const std::string& recibo) {
    // One replacement both turns the original into a rectification and puts nrRecibo right behind
    // indRetif. An empty receipt leaves the element out, which makes the rectification without a
    // receipt. The result holds a single pair, so [0] can be merged into a longer list.
    return {{"<indRetif>1</indRetif>",
             "<indRetif>2</indRetif>" +
                 (recibo.empty() ? std::string() : "<nrRecibo>" + recibo + "</nrRecibo>")}};
}

TAjustes Exclusao(const std::string& tpEvento, const std::string& recibo) {
    return {{"@TPEVENTO@", tpEvento}, {"@NRRECEVT@", recibo}};
}

std::string Periodo(const std::string& ini, const std::string& fim) {
    // Serves idePeriodo and novaValidade alike. Leaving fimValid out, rather than sending it
    // empty, is what makes a validity open-ended.
    return "<iniValid>" + ini + "</iniValid>" +
           (fim.empty() ? std::string() : "<fimValid>" + fim + "</fimValid>");
}

// The R-1000 template's inclusion replaced by the operation on the validity ini..fim
// (fim empty: open-ended), with novaValidade when novoIni is given.
TAjuste OperacaoR1000(const std::string& operacao, const std::string& ini,
                      const std::string& fim = "", const std::string& novoIni = "",
                      const std::string& novoFim = "") {
    // Captures by copy, because the edit runs later, when the parameters no longer exist.
    return [=](std::string& x) {
        // The positions are taken before any change. 11 and 15 are the lengths of the closing
        // tags, so b and d point just past them.
        const std::size_t a = x.find("<inclusao>"), b = x.find("</inclusao>") + 11;
        const std::size_t c = x.find("<infoCadastro>"), d = x.find("</infoCadastro>") + 15;
        const std::string cadastro = x.substr(c, d - c);
        const std::string ide = "<idePeriodo>" + Periodo(ini, fim) + "</idePeriodo>";
        const std::string nova =
            novoIni.empty() ? "" : "<novaValidade>" + Periodo(novoIni, novoFim) + "</novaValidade>";
        // An exclusion carries nothing but its period; the other operations repeat the
        // registration. For alteracao of an open-ended 2025-01 with the new validity 2025-01 to
        // 2025-12, the result is alteracao holding idePeriodo with iniValid 2025-01, then
        // infoCadastro, then novaValidade with both dates.
        x.replace(a, b - a,
                  "<" + operacao + ">" + ide + (operacao == "exclusao" ? "" : cadastro + nova) +
                      "</" + operacao + ">");
    };
}

// Each of these replaces one part of a template's key, giving an event that does not collide with
// the unchanged one. The other establishment keeps the contributor's root 11222333.
const std::string kOutroPrestador = "11555888000148";
const std::string kOutroEstab = "11222333000262";
const std::string kOutroCpf = "98765432100";

}  // namespace

TEST(Regras, R1000AusenteForaDaVigenciaOuExcluidoRecusaOsDemaisEventos) {
    // Each case starts with an empty sandbox, replays its R-1000 operations and then sends one
    // R-2010 of 2026-01. The shortened validity ran from 2025-01 without end; the change ends it
    // in 2025-12, one month too early. The last case shows that both ends count as covered, since
    // 2026-01 to 2026-01 accepts 2026-01.
    struct {
        const char* nome;
        std::vector<TAjuste> r1000;  // R-1000 operations sent before, one lot each
        bool aceito;
    } casos[] = {
        {"sem R-1000", {}, false},
        {"vigência começa depois", {OperacaoR1000("inclusao", "2026-03")}, false},
        {"vigência terminou antes", {OperacaoR1000("inclusao", "2025-01", "2025-12")}, false},
        {"R-1000 excluído",
         {OperacaoR1000("inclusao", "2026-01"), OperacaoR1000("exclusao", "2026-01")},
         false},
        {"validade encurtada pela alteração",
         {OperacaoR1000("inclusao", "2025-01"),
          OperacaoR1000("alteracao", "2025-01", "", "2025-01", "2025-12")},
         false},
        {"vigência aberta desde antes", {OperacaoR1000("inclusao", "2025-06")}, true},
        {"vigência fechada que cobre o período",
         {OperacaoR1000("inclusao", "2026-01", "2026-01")},
         true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TSandbox s;
        TContribuinteTeste t(s);
        for (const auto& r1000 : c.r1000)
            ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri", "2026-01", r1000))));
        const std::string doc = t.Enviar(t.Evento("evtServTom"));
        if (c.aceito) {
            EXPECT_TRUE(Aceito(doc));
        } else {
            EXPECT_TRUE(Recusado(doc, "MS0080"));
            EXPECT_TRUE(Menciona(doc, "2026-01")) << doc;
        }
    }
}

TEST(Regras, EventosDoLoteSaoJulgadosNaOrdemDoDocumento) {
    TSandbox s;
    TContribuinteTeste t(s);
    // The R-2010 before the R-1000 finds none in force; the one after it does; the second
    // original of that key, later in the same lot, is a duplicate of the first.
    auto docs = t.Enviar({t.Evento("evtServTom", "2026-02"), t.Evento("evtInfoContri"),
                          t.Evento("evtServTom"), t.Evento("evtServTom")});
    // The R-2010 refused here is of 2026-02, which the R-1000 does cover once accepted, so it is
    // the order and not the period that refuses it.
    EXPECT_TRUE(Recusado(docs[0], "MS0080"));
    EXPECT_TRUE(Aceito(docs[1]));
    EXPECT_TRUE(Aceito(docs[2]));
    EXPECT_TRUE(Recusado(docs[3], "MS0061"));
    EXPECT_TRUE(Menciona(docs[3], Recibo(docs[2]))) << docs[3];
}

TEST(Regras, ValidadesDoR1000NaoSeSobrepoem) {
    TSandbox s;
    TContribuinteTeste t(s);
    ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri"))));  // 2026-01, open-ended
    // The steps share one sandbox and build on each other, so their order is fixed. The exclusion
    // of 2026-01 to 2026-12 fails because the validity is still open at that point: both ends have
    // to match. After the change closes it at 2026-12, 2027-01 can be included, and stretching the
    // first to 2027-02 would overlap it.
    struct {
        const char* nome;
        TAjuste operacao;
        const char* codigo;  // empty: accepted
    } passos[] = {
        {"inclusão sobre a vigência aberta", OperacaoR1000("inclusao", "2027-01"), "MS0081"},
        {"fim antes do início", OperacaoR1000("inclusao", "2024-05", "2024-01"), "MS0081"},
        {"alteração de validade inexistente", OperacaoR1000("alteracao", "2025-01"), "MS0082"},
        {"exclusão de validade inexistente", OperacaoR1000("exclusao", "2026-01", "2026-12"),
         "MS0082"},
        {"alteração que fecha a vigência",
         OperacaoR1000("alteracao", "2026-01", "", "2026-01", "2026-12"), ""},
        {"inclusão depois dela", OperacaoR1000("inclusao", "2027-01"), ""},
        {"nova validade sobre a outra",
         OperacaoR1000("alteracao", "2026-01", "2026-12", "2026-01", "2027-02"), "MS0081"},
        {"exclusão da segunda", OperacaoR1000("exclusao", "2027-01"), ""},
    };
    for (const auto& p : passos) {
        SCOPED_TRACE(p.nome);
        const std::string doc = t.Enviar(t.Evento("evtInfoContri", "2026-01", p.operacao));
        // An empty codigo has the terminator as its first character, which reads as false and
        // selects acceptance.
        if (*p.codigo)
            EXPECT_TRUE(Recusado(doc, p.codigo));
        else
            EXPECT_TRUE(Aceito(doc));
    }
    // In force for 2026 only.
    EXPECT_TRUE(Aceito(t.Enviar(t.Evento("evtServTom", "2026-12"))));
    // The first month outside: the second validity, which began here, was excluded by the last
    // step, and the refused stretch to 2027-02 left no trace.
    EXPECT_TRUE(Recusado(t.Enviar(t.Evento("evtServTom", "2027-01")), "MS0080"));
}

TEST(Regras, SegundoOriginalDaMesmaChaveEhRecusado) {
    // Each outraChave alters a single part of the key, so the rows together show which fields tell
    // two events of a kind apart; for the R-4010 the additional event identifier is one of them.
    struct {
        const char* nome;
        const char* modelo;
        TAjustes outraChave;  // makes an event of another key, same period
    } casos[] = {
        {"R-2010 outro prestador", "evtServTom", {{"11444777000161", kOutroPrestador}}},
        {"R-2010 outro estabelecimento", "evtServTom", {{"11222333000181", kOutroEstab}}},
        {"R-2020 outro tomador", "evtServPrest", {{"11444777000161", kOutroPrestador}}},
        {"R-2060 outro estabelecimento", "evtCPRB", {{"11222333000181", kOutroEstab}}},
        {"R-4010 outro beneficiário", "evtRetPF", {{"12345678909", kOutroCpf}}},
        {"R-4010 evento adicional",
         "evtRetPF",
         {{"</nmBenef>", "</nmBenef><ideEvtAdic>ADIC1</ideEvtAdic>"}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TSandbox s;
        TContribuinteTeste t(s);
        ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri"))));
        const std::string primeiro = t.Enviar(t.Evento(c.modelo));
        ASSERT_TRUE(Aceito(primeiro));
        // The second event has an Id of its own, so it is the key that repeats and the code is
        // MS0061, not the MS0060 of a repeated Id.
        const std::string duplicado = t.Enviar(t.Evento(c.modelo));
        EXPECT_TRUE(Recusado(duplicado, "MS0061"));
        EXPECT_TRUE(Menciona(duplicado, Recibo(primeiro))) << duplicado;
        EXPECT_NE(Campo(duplicado, "localErroAviso").find("indRetif"), std::string::npos);
        EXPECT_TRUE(Aceito(t.Enviar(t.Evento(c.modelo, "2026-01", c.outraChave))));
        EXPECT_TRUE(Aceito(t.Enviar(t.Evento(c.modelo, "2026-02"))));
    }
}

TEST(Regras, RetificacaoSoComOReciboDaVersaoAtualDaChave) {
    TSandbox s;
    TContribuinteTeste t(s);
    ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri"))));
    const std::string a = Recibo(t.Enviar(t.Evento("evtServTom")));
    const std::string outra =
        Recibo(t.Enviar(t.Evento("evtServTom", "2026-01", {{"11444777000161", kOutroPrestador}})));
    const std::string outroPeriodo = Recibo(t.Enviar(t.Evento("evtServTom", "2026-02")));
    const std::string cprb = Recibo(t.Enviar(t.Evento("evtCPRB")));
    // An empty receipt here would make Retificacao leave nrRecibo out, and a later case would test
    // something other than what it names.
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(outra.empty());

    // MS0062 is for a receipt that contradicts indRetif: missing on a rectification or present on
    // an original. MS0063 is for a receipt that is not of this key, whether unknown or issued for
    // another provider, period or kind.
    struct {
        const char* nome;
        TAjustes ajustes;
        const char* codigo;
    } recusas[] = {
        {"retificação sem recibo", Retificacao(""), "MS0062"},
        {"original com recibo",
         {{"<indRetif>1</indRetif>", "<indRetif>1</indRetif><nrRecibo>" + a + "</nrRecibo>"}},
         "MS0062"},
        {"recibo desconhecido", Retificacao("999999-00-2010-2601-999"), "MS0063"},
        {"recibo de outra chave", Retificacao(outra), "MS0063"},
        {"recibo de outro período", Retificacao(outroPeriodo), "MS0063"},
        {"recibo de outro tipo de evento", Retificacao(cprb), "MS0063"},
    };
    for (const auto& r : recusas) {
        SCOPED_TRACE(r.nome);
        EXPECT_TRUE(Recusado(t.Enviar(t.Evento("evtServTom", "2026-01", r.ajustes)), r.codigo));
    }

    const std::string b = t.Enviar(t.Evento("evtServTom", "2026-01", Retificacao(a)));
    ASSERT_TRUE(Aceito(b));
    EXPECT_NE(Recibo(b), a);
    // The rectified receipt is no longer the current one; the message names the current.
    const std::string velho = t.Enviar(t.Evento("evtServTom", "2026-01", Retificacao(a)));
    EXPECT_TRUE(Recusado(velho, "MS0064"));
    EXPECT_TRUE(Menciona(velho, Recibo(b))) << velho;
    EXPECT_TRUE(Aceito(t.Enviar(t.Evento("evtServTom", "2026-01", Retificacao(Recibo(b))))));
    // The key still has one event in force: another original is a duplicate.
    EXPECT_TRUE(Recusado(t.Enviar(t.Evento("evtServTom")), "MS0061"));

    // The same for a 4000-series event, answered by R-9005.
    const std::string pf = t.Enviar(t.Evento("evtRetPF"));
    ASSERT_TRUE(Aceito(pf));
    const std::string pf2 = t.Enviar(t.Evento("evtRetPF", "2026-01", Retificacao(Recibo(pf))));
    EXPECT_TRUE(Aceito(pf2));
    EXPECT_EQ(RaizDoRetorno(pf2), "evtRet");
}

TEST(Regras, ExclusaoRemoveOEventoDoReciboEDepoisAChaveFicaLivre) {
    TSandbox s;
    TContribuinteTeste t(s);
    const std::string r1000 = Recibo(t.Enviar(t.Evento("evtInfoContri")));
    const std::string a = Recibo(t.Enviar(t.Evento("evtServTom")));
    const std::string b = Recibo(t.Enviar(t.Evento("evtServTom", "2026-01", Retificacao(a))));
    ASSERT_FALSE(b.empty());

    // MS0065 means the receipt does not fit the type and period quoted, unknown receipts included;
    // MS0066 that it is of a version no longer current; MS0067 that the R-1000, a table event,
    // cannot be excluded this way.
    struct {
        const char* nome;
        std::string perApur;
        TAjustes ajustes;
        const char* codigo;
    } recusas[] = {
        {"outro tipo de evento", "2026-01", Exclusao("R-4010", b), "MS0065"},
        {"outro período", "2026-02", Exclusao("R-2010", b), "MS0065"},
        {"recibo desconhecido", "2026-01", Exclusao("R-2010", "424242-00-2010-2601-42"), "MS0065"},
        {"recibo retificado", "2026-01", Exclusao("R-2010", a), "MS0066"},
        {"evento de tabela", "2026-01", Exclusao("R-1000", r1000), "MS0067"},
    };
    for (const auto& r : recusas) {
        SCOPED_TRACE(r.nome);
        EXPECT_TRUE(Recusado(t.Enviar(t.Evento("evtExclusao", r.perApur, r.ajustes)), r.codigo));
    }

    // The lower-case r-2010 is accepted, so the type is matched without regard to case.
    EXPECT_TRUE(Aceito(t.Enviar(t.Evento("evtExclusao", "2026-01", Exclusao("r-2010", b)))));
    EXPECT_TRUE(
        Recusado(t.Enviar(t.Evento("evtExclusao", "2026-01", Exclusao("R-2010", b))), "MS0066"));
    // After the exclusion of b the key has no current version: a is not revived, and b can no
    // longer be rectified.
    const std::string retificacao = t.Enviar(t.Evento("evtServTom", "2026-01", Retificacao(b)));
    EXPECT_TRUE(Recusado(retificacao, "MS0064"));
    EXPECT_TRUE(Menciona(retificacao, "excluído")) << retificacao;
    // The key is free: a new original is accepted, and excluded in the same lot.
    auto docs = t.Enviar({t.Evento("evtServTom"), t.Evento("evtRetPF")});
    ASSERT_TRUE(Aceito(docs[0]));
    ASSERT_TRUE(Aceito(docs[1]));
    // The third event works only because the lot is judged in order: the first has already
    // excluded docs[0] and freed its key.
    auto exclusoes =
        t.Enviar({t.Evento("evtExclusao", "2026-01", Exclusao("R-2010", Recibo(docs[0]))),
                  t.Evento("evtExclusao", "2026-01", Exclusao("R-4010", Recibo(docs[1]))),
                  t.Evento("evtServTom")});
    for (const auto& doc : exclusoes) EXPECT_TRUE(Aceito(doc));
}

TEST(Regras, PeriodoFechadoEReabertoNasDuasSeries) {
    // A row describes one series. The 2000 series closes and reopens by two kinds of event; the
    // 4000 series uses evtFech for both, and fechRet, 0 to close and 1 to reopen, tells them
    // apart.
    struct {
        const char* serie;
        std::string modelo, outraSerie, fechamento;
        TAjustes fechar, reabrir;
        std::string reabertura;
        const char* raizFechamento;
    } casos[] = {
        {"R-2000",
         "evtServTom",
         "evtRetPF",
         "evtFechaEvPer",
         {},
         {},
         "evtReabreEvPer",
         "evtTotalContrib"},
        {"R-4000",
         "evtRetPF",
         "evtServTom",
         "evtFech",
         {},
         {{"<fechRet>0</fechRet>", "<fechRet>1</fechRet>"}},
         "evtFech",
         "evtRetCons"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.serie);
        TSandbox s;
        TContribuinteTeste t(s);
        ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri"))));
        const std::string a = Recibo(t.Enviar(t.Evento(c.modelo)));
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(Recusado(t.Enviar(t.Evento(c.reabertura, "2026-01", c.reabrir)), "MS0085"));

        const std::string fechamento = t.Enviar(t.Evento(c.fechamento, "2026-01", c.fechar));
        ASSERT_TRUE(Aceito(fechamento));
        EXPECT_EQ(RaizDoRetorno(fechamento), c.raizFechamento);
        const std::string deNovo = t.Enviar(t.Evento(c.fechamento, "2026-01", c.fechar));
        EXPECT_TRUE(Recusado(deNovo, "MS0084"));
        EXPECT_EQ(RaizDoRetorno(deNovo), c.raizFechamento);

        const std::string tpEvento = c.modelo == "evtServTom" ? "R-2010" : "R-4010";
        // One event per way of changing a period: a new original, a rectification and an
        // exclusion. The original uses another establishment; with the unchanged key it could also
        // be refused as a duplicate.
        auto fechados = t.Enviar({t.Evento(c.modelo, "2026-01", {{"11222333000181", kOutroEstab}}),
                                  t.Evento(c.modelo, "2026-01", Retificacao(a)),
                                  t.Evento("evtExclusao", "2026-01", Exclusao(tpEvento, a))});
        for (const auto& doc : fechados) {
            EXPECT_TRUE(Recusado(doc, "MS0083"));
            EXPECT_TRUE(Menciona(doc, Recibo(fechamento))) << doc;
        }
        // Other periods and the other series are not closed.
        EXPECT_TRUE(Aceito(t.Enviar(t.Evento(c.modelo, "2026-02"))));
        EXPECT_TRUE(Aceito(t.Enviar(t.Evento(c.outraSerie))));

        EXPECT_TRUE(Aceito(t.Enviar(t.Evento(c.reabertura, "2026-01", c.reabrir))));
        EXPECT_TRUE(Recusado(t.Enviar(t.Evento(c.reabertura, "2026-01", c.reabrir)), "MS0085"));
        // The receipt a is still current, because the rectification and the exclusion refused
        // during the closing changed nothing.
        EXPECT_TRUE(Aceito(t.Enviar(t.Evento(c.modelo, "2026-01", Retificacao(a)))));
    }
}

TEST(Regras, FechamentoDevolveOsTotaisDasVersoesAtuais) {
    TSandbox s;
    TContribuinteTeste t(s);
    ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri"))));
    auto docs = t.Enviar({t.Evento("evtServTom"),
                          t.Evento("evtServTom", "2026-01", {{"11222333000181", kOutroEstab}}),
                          t.Evento("evtServTom", "2026-01", {{"11444777000161", kOutroPrestador}}),
                          t.Evento("evtServPrest"), t.Evento("evtCPRB"), t.Evento("evtRetPF")});
    for (const auto& doc : docs) ASSERT_TRUE(Aceito(doc));
    // The second establishment's R-2010 is rectified to 5000,00 with 550,00 withheld; the
    // other provider's is excluded.
    auto mudancas =
        t.Enviar({t.Evento("evtServTom", "2026-01",
                           {{"11222333000181", kOutroEstab},
                            {"<vlrTotalBaseRet>1000,00</vlrTotalBaseRet>",
                             "<vlrTotalBaseRet>5000,00</vlrTotalBaseRet>"},
                            {"<vlrTotalRetPrinc>110,00</vlrTotalRetPrinc>",
                             "<vlrTotalRetPrinc>550,00</vlrTotalRetPrinc>"},
                            Retificacao(Recibo(docs[1]))[0]}),
                  t.Evento("evtExclusao", "2026-01", Exclusao("R-2010", Recibo(docs[2])))});
    for (const auto& doc : mudancas) ASSERT_TRUE(Aceito(doc));

    auto fechamentos =
        t.Enviar({t.Evento("evtFechaEvPer"), t.Evento("evtFech"),
                  t.Evento("evtFechaEvPer", "2026-03"), t.Evento("evtFech", "2026-03")});
    for (const auto& doc : fechamentos) ASSERT_TRUE(Aceito(doc));
    const std::string& r9011 = fechamentos[0];
    EXPECT_EQ(RaizDoRetorno(r9011), "evtTotalContrib");
    EXPECT_EQ(Campo(r9011, "tpEv"), "R-2099");
    EXPECT_EQ(Campo(r9011, "perApur"), "2026-01");
    EXPECT_EQ(Campo(r9011, "indExistInfo"), "1");
    EXPECT_EQ(Campos(r9011, "cnpjPrestador"), std::vector<std::string>{"11444777000161"});
    // 1000,00 of the first establishment plus the rectified 5000,00 of the second makes 6000,00;
    // neither the replaced 1000,00 nor the excluded event counts. The 2000,00 is a separate total.
    // The withheld amounts add up the same way below: 110,00 + 550,00 = 660,00.
    EXPECT_EQ(Campos(r9011, "vlrTotalBaseRet"), (std::vector<std::string>{"6000,00", "2000,00"}));
    EXPECT_EQ(Campo(r9011, "vlrCRTom"), "660,00");
    EXPECT_EQ(Campo(r9011, "nrInscTomador"), "11444777000161");
    EXPECT_EQ(Campo(r9011, "vlrTotalRetPrinc"), "220,00");
    EXPECT_FALSE(Campo(r9011, "identEscritDCTF").empty());

    const std::string& r9015 = fechamentos[1];
    EXPECT_EQ(RaizDoRetorno(r9015), "evtRetCons");
    EXPECT_EQ(Campo(r9015, "tpEv"), "R-4099");
    EXPECT_EQ(Campo(r9015, "fechRet"), "0");
    EXPECT_EQ(Campo(r9015, "indExistInfo"), "1");
    // Periods without events.
    EXPECT_EQ(Campo(fechamentos[2], "indExistInfo"), "3");
    EXPECT_EQ(Campo(fechamentos[3], "indExistInfo"), "3");
    EXPECT_EQ(Campo(fechamentos[2], "cnpjPrestador"), "");

    // A reopening of the 4000 series is answered by R-9015 too, without totals.
    const std::string reabertura = t.Enviar(
        t.Evento("evtFech", "2026-01", {{"<fechRet>0</fechRet>", "<fechRet>1</fechRet>"}}));
    EXPECT_TRUE(Aceito(reabertura));
    EXPECT_EQ(Campo(reabertura, "fechRet"), "1");
    EXPECT_EQ(reabertura.find("infoCR_CNR"), std::string::npos);
}

TEST(Regras, RemocaoDoContribuinteDaPreProducaoLiberaTudo) {
    TSandbox s;
    TContribuinteTeste t(s);
    // Builds the three things the removal must undo: an R-1000 in force, a taken key and a closed
    // period.
    ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri"))));
    ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtServTom"))));
    ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtFechaEvPer"))));
    // Both values are replaced together; classTrib 00 with this verProc marks the R-1000 as the
    // removal. An ordinary inclusion from 2026-01 would be refused as overlapping the first.
    const TAjustes remover = {{"<classTrib>99</classTrib>", "<classTrib>00</classTrib>"},
                              {"<verProc>1.0</verProc>", "<verProc>RemoverContribuinte</verProc>"}};
    EXPECT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri", "2026-01", remover))));
    // 2026-02 was never closed, so this refusal comes from the missing R-1000 and not from the
    // closing.
    EXPECT_TRUE(Recusado(t.Enviar(t.Evento("evtServTom", "2026-02")), "MS0080"));
    // The same R-1000 again no longer overlaps, the period is open and the key is free.
    EXPECT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri"))));
    EXPECT_TRUE(Aceito(t.Enviar(t.Evento("evtServTom"))));
}

TEST(Regras, RecibosNoPadraoOficialUnicosEAceitosPelosXsdsDe21) {
    TSandbox s;
    TContribuinteTeste t(s);
    // One event of each kind in a single lot, in an order that lets each be accepted: the R-1000
    // first, the closings after the periodic events, and the reopening last, since it needs a
    // closed period. It also leaves the 2000 series open for the rectification at the end.
    auto docs =
        t.Enviar({t.Evento("evtInfoContri"), t.Evento("evtServTom"), t.Evento("evtServPrest"),
                  t.Evento("evtCPRB"), t.Evento("evtRetPF"), t.Evento("evtFechaEvPer"),
                  t.Evento("evtFech"), t.Evento("evtReabreEvPer")});
    const char* tipos[] = {"1000", "2010", "2020", "2060", "4010", "2099", "4099", "2098"};
    std::set<std::string> recibos;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(tipos[i]);
        ASSERT_TRUE(Aceito(docs[i]));
        const std::string r = Recibo(docs[i]);
        recibos.insert(r);
        // Kind and period (the R-1000's from its iniValid) in their places.
        EXPECT_NE(r.find(std::string("-") + tipos[i] + "-2601-"), std::string::npos) << r;
    }
    EXPECT_EQ(recibos.size(), docs.size());

    // Fed back into the 2.1 layouts: R-9000 and rectifications of both versions.
    const std::string r2010 = Recibo(docs[1]);
    for (const char* versao : {"v2_01_01", "v2_01_02"}) {
        SCOPED_TRACE(versao);
        // For v2_01_02 this replaces the version by itself; for v2_01_01 it moves the event to the
        // other layout, before it is signed.
        auto versaoDe = [versao](std::string& x) { Trocar(x, "v2_01_02", versao); };
        // These events are built directly, to apply two edits, and are not sent; they are checked
        // against the schema alone.
        std::string r9000 = EventoAssinado("evtExclusao", IdEvento(900), "11222333", "2026-01",
                                           [&](std::string& x) {
                                               Trocas(Exclusao("R-2010", r2010))(x);
                                               versaoDe(x);
                                           });
        EXPECT_TRUE(XsdAceita(r9000, std::string("evtExclusao-") + versao + ".xsd"));
        std::string r2010Retif =
            EventoAssinado("evtServTom", IdEvento(901), "11222333", "2026-01", [&](std::string& x) {
                Trocas(Retificacao(r2010))(x);
                versaoDe(x);
            });
        EXPECT_TRUE(XsdAceita(r2010Retif, std::string("evtTomadorServicos-") + versao + ".xsd"));
    }
    // And the sandbox takes them back.
    EXPECT_TRUE(Aceito(t.Enviar(t.Evento("evtServTom", "2026-01", Retificacao(r2010)))));
}

// The receipts of one key, as the receipt consultation answers them: the versions of the
// key with their situation, read by the program's reader, judged by the official schema;
// another contributor's certificate and a path that names no key are refused.
TEST(Regras, ConsultaDeRecibosDaChave) {
    TSandbox s;
    TContribuinteTeste t(s);
    ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtInfoContri"))));
    const std::string a = Recibo(t.Enviar(t.Evento("evtServTom")));
    const std::string b = Recibo(t.Enviar(t.Evento("evtServTom", "2026-01", Retificacao(a))));
    ASSERT_FALSE(b.empty());
    const std::string chave = "/consulta/reciboevento/R2010/1/11222333/2026-01/1/11222333000181/";
    // The schema is checked here for status 200 alone, so the checks of refused queries look at
    // the answer themselves.
    auto consultar = [&](const std::string& prestador, TCliente cliente = TCliente::Ecnpj) {
        const TRespostaHttp r = s.Pedir("GET", chave + prestador, "", "", {}, cliente);
        if (r.status == 200) {
            EXPECT_TRUE(XsdAceita(r.corpo, "retornoRecibosChaveEvento-v1_05_01.xsd"));
        }
        return r;
    };
    // Pairs receipt and situation by position and stops at the shorter list, so a missing
    // situation shows as a missing pair in the comparison.
    auto situacoes = [](const std::string& corpo) {
        std::vector<std::pair<std::string, std::string>> r;
        const auto recibos = Campos(corpo, "nrRecibo");
        const auto situacao = Campos(corpo, "situacaoEvento");
        for (std::size_t i = 0; i < recibos.size() && i < situacao.size(); ++i)
            r.emplace_back(recibos[i], situacao[i]);
        return r;
    };

    TRespostaHttp r = consultar("11444777000161");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(Campo(r.corpo, "cdRetorno"), "0");
    // Situation 1 is the current version and 2 a rectified one, with the older first; an excluded
    // version becomes 3 after the R-9000 below.
    EXPECT_EQ(situacoes(r.corpo), (std::vector<std::pair<std::string, std::string>>{
                                      {a, "2"}, {b, "1"}}));
    EXPECT_TRUE(consultar(kOutroPrestador).corpo.find("<retornoEventos>") == std::string::npos);

    ASSERT_TRUE(Aceito(t.Enviar(t.Evento("evtExclusao", "2026-01", Exclusao("R-2010", b)))));
    EXPECT_EQ(situacoes(consultar("11444777000161").corpo),
              (std::vector<std::pair<std::string, std::string>>{{a, "2"}, {b, "3"}}));

    r = consultar("11444777000161", TCliente::OutraAc);
    EXPECT_NE(r.status, 200);
    r = s.Pedir("GET", "/consulta/reciboevento/R2010/1/11222333/2026-01");
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(Campo(r.corpo, "cdRetorno"), "1");
    // R9001 is a return of the service and not an event with a key, so the message has to name the
    // kind as unrecognised.
    r = s.Pedir("GET", "/consulta/reciboevento/R9001/1/11222333");
    EXPECT_EQ(r.status, 422);
    EXPECT_NE(r.corpo.find("Tipo de evento não reconhecido: R9001."), std::string::npos) << r.corpo;
    EXPECT_TRUE(XsdAceita(r.corpo, "retornoRecibosChaveEvento-v1_05_01.xsd"));
}
