/*
 * Builds R-2010 data from the complement table in two separate readings of the database. Previa
 * lists the month's invoices under their supplier, with column sums and a line for each amount
 * that cannot be read. PreencherR2010 takes one supplier, reads its rows again, checks them all
 * and then fills a single event of the component. An unreadable amount that Previa tolerates makes
 * PreencherR2010 refuse the supplier. Sums stay in TMoeda and become doubles on assignment to the
 * event.
 */
#include "workflow/ColetaR2010.h"

#include <QSqlRecord>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "workflow/Coleta.h"
#include "workflow/IdentificacaoPeriodica.h"
#include "workflow/Periodo.h"
#include "workflow/ValoresBanco.h"

namespace nv {

namespace {

constexpr const char* kAlmoxarifado = "001";
constexpr int kTipoEntrada = 0;

// The complement's amount columns, NFC_VLR1 to NFC_VLR8.
constexpr std::array<const char*, 8> kColunasValor = {
    "NFC_VLR1", "NFC_VLR2", "NFC_VLR3", "NFC_VLR4", "NFC_VLR5", "NFC_VLR6", "NFC_VLR7", "NFC_VLR8"};

// First and last day of the month as the database takes dates (text in the command
// line's format).
std::pair<std::string, std::string> DiasDoMes(const std::string& periodo,
                                              const std::string& formato) {
    // Both days are built as dd/mm/yyyy text and parsed back, so a period that makes no real date
    // stops here, before a query runs.
    const auto primeiro = LerDataSQL(PrimeiroDiaPeriodo(periodo), "dd/mm/yyyy");
    const auto ultimo = LerDataSQL(UltimoDiaPeriodo(periodo), "dd/mm/yyyy");
    if (!primeiro || !ultimo) throw ENvException("Período inválido: \"" + periodo + "\".");
    return {FormatarDataSQL(*primeiro, formato), FormatarDataSQL(*ultimo, formato)};
}

// Counts UTF-8 characters, not bytes: continuation bytes have the form 10xxxxxx and are skipped.
// "São" takes four bytes and counts as three.
std::size_t Caracteres(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string TextoDoValor(const QVariant& v) {
    return AparaTexto(v.toString().toStdString());
}

std::string Recusa(const std::string& fornecedor, const std::string& motivo) {
    return "R-2010 do fornecedor " + fornecedor + " não gerado: " + motivo;
}

// One complement row of the supplier's month, read and checked.
struct TNota {
    std::string serie, documento, tipoServico, indicadorCPRB, cnpjPontuado;
    bool temFornecedor = false;
    TDataHora emissao;
    // valores[i] holds column NFC_VLR(i+1), the order of kColunasValor, so valores[4] to
    // valores[6] are the three service bases of RetencaoAdicional.
    std::array<TMoeda, 8> valores{};
    double servicos15 = 0, servicos20 = 0, servicos25 = 0;  // as read, for the XML
};

}  // namespace

// The rates are raw four-place values, so 400 stands for 0.0400. With 1000.00, 500.00 and 0 the
// running value goes to 40.00, then 55.00, and stays there: a zero or negative base is skipped and
// cannot lower the result.
TMoeda RetencaoAdicional(TMoeda v15, TMoeda v20, TMoeda v25) {
    static const TMoeda k4 = TMoeda::Bruto(400), k3 = TMoeda::Bruto(300), k2 = TMoeda::Bruto(200);
    TMoeda adicional;
    if (v15 > TMoeda()) adicional = TMoeda::SomaDoProduto(adicional, v15, k4);
    if (v20 > TMoeda()) adicional = TMoeda::SomaDoProduto(adicional, v20, k3);
    if (v25 > TMoeda()) adicional = TMoeda::SomaDoProduto(adicional, v25, k2);
    return adicional;
}

std::string DescricaoNotaR2010(const std::string& documento, const std::string& emissao,
                               const std::string& valor) {
    std::string doc = CopiaTexto(documento, 1, 10);
    // The difference is unsigned, so it relies on the cut above leaving at most ten characters:
    // "12345" gets five blanks, while an eleventh character would wrap to a huge count.
    doc.append(10 - Caracteres(doc), ' ');
    return doc + "  " + emissao + "  R$ " + valor;
}

TColetaR2010::TColetaR2010(TNvReinf& reinf, TBancoDados& banco, const TEstadoJanela& estado,
                           const TEntradasRequisicao& entradas)
    : FReinf(reinf), FBanco(banco), FEstado(estado), FEntradas(entradas) {}

// One pass over the joined rows sums the first three amounts and describes each row. An invoice
// with a bad amount still gets its row and still counts in "Total NFs". A supplier with three
// invoices appears three times under the same key.
TPreviaR2010 TColetaR2010::Previa(const std::string& codEmpresa, const std::string& periodo) {
    const auto [primeiro, ultimo] = DiasDoMes(periodo, FBanco.FormatoDataSQL());
    QSqlQuery q = FBanco.Abrir(
        QStringLiteral(
            "SELECT D_EMP, D_ALM, D_TIP, D_FOR, D_ENT, D_DOC, D_EMI, NFC_VLR1, NFC_VLR2, "
            "NFC_VLR3 FROM ESTENTRA JOIN CTBREINF_NF_COMPL ON NFC_EMP = D_EMP AND NFC_ALM = "
            "D_ALM AND NFC_FOR = D_FOR AND NFC_DOC = D_DOC WHERE D_EMP = ? AND D_ALM = ? AND "
            "D_TIP = ? AND D_EMI BETWEEN ? AND ? ORDER BY D_EMP, D_ALM, D_TIP, D_FOR, D_ENT, "
            "D_DOC"),
        {Valor(codEmpresa), Valor(kAlmoxarifado), QVariant(kTipoEntrada), Valor(primeiro),
         Valor(ultimo)});

    TPreviaR2010 previa;
    std::array<TMoeda, 3> somas{};
    std::vector<std::string> invalidos;
    int notas = 0;
    while (q.next()) {
        // Positions follow the SELECT list: 3 is D_FOR, 5 is D_DOC, 6 is D_EMI and 7 to 9 are
        // NFC_VLR1 to NFC_VLR3. Changing the list means changing these numbers.
        const std::string fornecedor = TBancoDados::Campo(q, 3);
        const std::string documento = TBancoDados::Campo(q, 5);
        const QVariant emissao = q.value(6);
        const auto data = DataDoBanco(emissao, FBanco.FormatoDataSQL());
        std::string bruto;
        for (std::size_t i = 0; i < somas.size(); ++i) {
            const QVariant bruta = q.value(7 + static_cast<int>(i));
            const std::optional<TMoeda> v = MoedaDoBanco(bruta);
            if (v) {
                somas[i] += *v;
            } else {
                invalidos.push_back("Valor não numérico na NF " + AparaTexto(documento) +
                                    " do fornecedor " + fornecedor + ": " + kColunasValor[i] +
                                    " = \"" + TextoDoValor(bruta) + "\".");
            }
            // The description shows NFC_VLR1; when it is not a number the stored text takes its
            // place, as in the warning line.
            if (i == 0) bruto = v ? v->Formatar(true) : TextoDoValor(bruta);
        }
        previa.Linhas.emplace_back(
            fornecedor,
            DescricaoNotaR2010(documento, data ? TextoData(*data) : TBancoDados::Texto(emissao),
                               bruto));
        ++notas;
    }
    previa.Totais = {
        "Total Valor Bruto:             R$ " + somas[0].Formatar(true),
        "Total Base de Cálculo:         R$ " + somas[0].Formatar(true),
        "Total de Retenções:            R$ " + somas[1].Formatar(true),
        "Total de Retenções Adicionais: R$ " + somas[2].Formatar(true),
        "Total NFs: " + std::to_string(notas),
    };
    // Appended last so that the five totals keep their positions whatever the number of bad
    // amounts.
    previa.Totais.insert(previa.Totais.end(), invalidos.begin(), invalidos.end());
    return previa;
}

void TColetaR2010::PreencherR2010() {
    PreencherR2010(FEstado.ChaveAtual);
}

// Works in three steps: read and check the rows, sum them, fill the event. The ELinhaRecusada
// cases all come before the list is cleared, so a refused supplier leaves the list's earlier
// content as it was.
void TColetaR2010::PreencherR2010(const std::string& fornecedor) {
    const std::string& periodo = FEntradas.comp00;
    const auto [primeiro, ultimo] = DiasDoMes(periodo, FBanco.FormatoDataSQL());

    // The month's complement rows of the supplier with its register: the sums are made
    // on them (so that every amount is checked and summed as four-place values) and each
    // one is an invoice of the event.
    QSqlQuery q = FBanco.Abrir(
        QStringLiteral("SELECT NFC_SER, NFC_DOC, NFC_EMI, NFC_TIP, NFC_IND, NFC_VLR1, NFC_VLR2, "
                       "NFC_VLR3, NFC_VLR4, NFC_VLR5, NFC_VLR6, NFC_VLR7, NFC_VLR8, F_CO, F_CG "
                       "FROM CTBREINF_NF_COMPL LEFT JOIN ESTFORNE ON F_CO = NFC_FOR "
                       "WHERE NFC_EMP = ? AND NFC_ALM = ? AND NFC_FOR = ? AND NFC_EMI BETWEEN ? "
                       "AND ? ORDER BY NFC_EMI, NFC_DOC"),
        {Valor(FEstado.CodEmpresa()), Valor(kAlmoxarifado), Valor(fornecedor), Valor(primeiro),
         Valor(ultimo)});

    std::vector<TNota> notas;
    while (q.next()) {
        TNota n;
        n.serie = AparaTexto(TBancoDados::Campo(q, 0));
        n.documento = AparaTexto(TBancoDados::Campo(q, 1));
        const QVariant emissao = q.value(2);
        const auto data = DataDoBanco(emissao, FBanco.FormatoDataSQL());
        if (!data)
            throw ELinhaRecusada(Recusa(fornecedor, "a data de emissão \"" + TextoDoValor(emissao) +
                                                        "\" da NF " + n.documento +
                                                        " não é uma data."));
        n.emissao = *data;
        n.tipoServico = TBancoDados::Campo(q, 3);
        n.indicadorCPRB = TBancoDados::Campo(q, 4);
        // Query positions 5 to 12 are the eight amounts. Unlike in the preview, one unreadable
        // column refuses the whole supplier.
        for (std::size_t i = 0; i < n.valores.size(); ++i) {
            const QVariant bruta = q.value(5 + static_cast<int>(i));
            const std::optional<TMoeda> v = MoedaDoBanco(bruta);
            if (!v)
                throw ELinhaRecusada(Recusa(fornecedor, "o valor \"" + TextoDoValor(bruta) +
                                                            "\" da coluna " + kColunasValor[i] +
                                                            " da NF " + n.documento +
                                                            " não é um número."));
            n.valores[i] = *v;
        }
        n.servicos15 = DoubleDoBanco(q.value(9)).value_or(0);
        n.servicos20 = DoubleDoBanco(q.value(10)).value_or(0);
        n.servicos25 = DoubleDoBanco(q.value(11)).value_or(0);
        // F_CO comes from the LEFT JOIN, so it is null when ESTFORNE has no row for the supplier.
        n.temFornecedor = !q.value(13).isNull();
        n.cnpjPontuado = TBancoDados::Campo(q, 14);
        notas.push_back(std::move(n));
    }
    q.finish();

    // Must come before the front() calls below, which need at least one row.
    if (notas.empty())
        throw ELinhaRecusada(
            Recusa(fornecedor, "nenhuma nota em CTBREINF_NF_COMPL emitida em " + periodo + "."));
    // Without its register the invoices would drop out of the event while the totals still
    // count them, which the tax authority refuses.
    if (!notas.front().temFornecedor)
        throw ELinhaRecusada(Recusa(fornecedor, "fornecedor não cadastrado em ESTFORNE."));
    // Eighteen characters is the length of "99.999.999/9999-99". The size check alone would let
    // fourteen characters with a letter through, hence the second test. The query is for one
    // supplier, so the first row's register serves the event.
    const std::string cnpj = DigitosCNPJ(CopiaTexto(notas.front().cnpjPontuado, 1, 18));
    if (cnpj.size() != 14 || cnpj.find_first_not_of("0123456789") != std::string::npos)
        throw ELinhaRecusada(Recusa(fornecedor, "o CNPJ \"" + notas.front().cnpjPontuado +
                                                    "\" de ESTFORNE não está no formato "
                                                    "99.999.999/9999-99."));

    std::array<TMoeda, 8> s{};
    for (const TNota& n : notas)
        for (std::size_t i = 0; i < s.size(); ++i) s[i] += n.valores[i];

    auto& lista = FReinf.Eventos().ReinfEventos().R2010();
    lista.Clear();
    TevtServTom& ev = lista.New().Evento();
    IdentificarEventoPeriodico(ev, periodo, FEstado.Empresa.Dados.EmitCNPJ);

    TideEstabObra& estab = ev.infoServTom.ideEstabObra;
    estab.tpInscEstab = TTipoInscricao::tiCNPJ;
    estab.nrInscEstab = FEstado.Empresa.Dados.EmitCNPJ;
    estab.indObra = TIndicadorObra::ioNaoEObra;

    TidePrestServ& prest = estab.idePrestServ;
    prest.cnpjPrestador = cnpj;
    prest.vlrTotalBruto = s[0].ComoDouble();
    prest.vlrTotalBaseRet = s[0].ComoDouble();
    // NFC_VLR2 less NFC_VLR3: with 1100.00 and 100.00 summed for the month, 1000.00 goes out. The
    // invoices below carry the two parts separately, as vlrRetencao and vlrRetSub.
    prest.vlrTotalRetPrinc = (s[1] - s[2]).ComoDouble();
    // From the month's sums, not added up from the invoices' own additional withholdings.
    prest.vlrTotalRetAdic = RetencaoAdicional(s[4], s[5], s[6]).ComoDouble();
    prest.vlrTotalNRetPrinc = s[3].ComoDouble();
    prest.vlrTotalNRetAdic = s[7].ComoDouble();
    // The rows come ordered by emission date and number, so the earliest invoice decides for the
    // whole event. Any text but "0", an empty one included, gives icContribuinte.
    prest.indCPRB = notas.front().indicadorCPRB == "0" ? TIndicadorCPRB::icNaoContribuinte
                                                       : TIndicadorCPRB::icContribuinte;

    // One nfs item per complement row, with a single service entry that takes the row's full
    // NFC_VLR1 as its base.
    for (const TNota& n : notas) {
        TnfsCollectionItem& nf = prest.nfs.New();
        nf.serie = n.serie;
        nf.numDocto = n.documento;
        nf.dtEmissaoNF = n.emissao;
        nf.vlrBruto = n.valores[0].ComoDouble();
        nf.obs.clear();
        TinfoTpServCollectionItem& tp = nf.infoTpServ.New();
        tp.tpServico = n.tipoServico;
        tp.vlrBaseRet = n.valores[0].ComoDouble();
        tp.vlrRetencao = n.valores[1].ComoDouble();
        tp.vlrRetSub = n.valores[2].ComoDouble();
        tp.vlrNRetPrinc = n.valores[3].ComoDouble();
        tp.vlrServicos15 = n.servicos15;
        tp.vlrServicos20 = n.servicos20;
        tp.vlrServicos25 = n.servicos25;
        // Rounded per invoice, so these may not add up to the month's figure: two bases of 0.0010
        // at 4 % give 0.0000 each, while their sum, 0.0020, gives 0.0001.
        tp.vlrAdicional = RetencaoAdicional(n.valores[4], n.valores[5], n.valores[6]).ComoDouble();
        tp.vlrNRetAdic = n.valores[7].ComoDouble();
    }
}

}  // namespace nv
