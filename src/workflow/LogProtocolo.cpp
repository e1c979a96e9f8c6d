#include "workflow/LogProtocolo.h"

#include <algorithm>

#include <QSqlRecord>

#include <set>

namespace nv {

namespace {

std::string DoisDigitos(int v) {
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// Oracle keeps '' as NULL; the other engines are given the same.
QVariant TextoOuNulo(const std::string& texto) {
    return texto.empty() ? QVariant(QMetaType::fromType<QString>()) : Valor(texto);
}

// PR_DAT as the window shows it: a DATE column comes as a date; a date kept as text
// (SQLite) is read in the command line's format.
std::string DataDoLog(const QVariant& valor, const std::string& formato) {
    const std::string texto = TBancoDados::Texto(valor);
    if (valor.metaType().id() == QMetaType::QString) {
        if (auto d = LerDataSQL(texto, formato)) return TextoData(*d);
    }
    return texto;
}

}  // namespace

std::string CodigoEventoDoTitulo(const std::string& titulo) {
    return CopiaTexto(titulo, 1, 6);
}

namespace {

// "MM/YYYY" at the start of the text.
bool ComecaComPeriodo(const std::string& t) {
    if (t.size() < 7 || t[2] != '/') return false;
    for (int i : {0, 1, 3, 4, 5, 6})
        if (t[static_cast<std::size_t>(i)] < '0' || t[static_cast<std::size_t>(i)] > '9')
            return false;
    return true;
}

// Kinds whose key is the period followed by the party of the event.
bool ChaveComParte(const std::string& codigo) {
    return codigo == "R-2010" || codigo == "R-4010" || codigo == "R-4020";
}

// Newest first: by the sortable stamp the program writes ("yyyymmdd hh:nn:ss"; a date
// kept as text in a "dd/mm/yyyy" format does not sort), then, for rows written by other
// programs without a stamp, by date and time; rows without them last on every engine.
const char* const kMaisNovoPrimeiro =
    " ORDER BY CASE WHEN PR_SEQ IS NULL THEN 1 ELSE 0 END, PR_SEQ DESC, "
    "CASE WHEN PR_DAT IS NULL THEN 1 ELSE 0 END, PR_DAT DESC, "
    "CASE WHEN PR_HOR IS NULL THEN 1 ELSE 0 END, PR_HOR DESC";

}  // namespace

std::string ChaveProtocolo(const std::string& codigoEvento, const std::string& chave) {
    const std::string c = CodigoEventoDoTitulo(codigoEvento);
    if (c == "R-2099" || c == "R-4099") return CopiaTexto(chave, 1, 2) + CopiaTexto(chave, 4, 4);
    // A key logged before the party was part of it (the period alone) keeps its form.
    if (ChaveComParte(c) && ComecaComPeriodo(chave))
        return chave.substr(0, 2) + chave.substr(3, 4) + chave.substr(7);
    if (c == "R-2060") return CopiaTexto(chave, 1, 3) + CopiaTexto(chave, 6, 2);
    return chave;
}

std::string ProtocoloDoRetorno(const TRetEnvioLote& r) {
    if (r.eventos.Count() > 0) {
        const TeventoCollectionItem& e = r.eventos[r.eventos.Count() - 1];
        if (!e.evtTotal.infoRecEv.nrProtEntr.empty()) return e.evtTotal.infoRecEv.nrProtEntr;
        if (!e.evtRet.infoRecEv.nrProtLote.empty()) return e.evtRet.infoRecEv.nrProtLote;
    }
    return r.dadosRecepcaoLote.protocoloEnvio;
}

void MomentoDaLinha(TLinhaProtocolo& l, const TDataHora& m, const std::string& formato) {
    l.Hora = DoisDigitos(m.hora) + ":" + DoisDigitos(m.minuto) + ":" + DoisDigitos(m.segundo);
    l.Seq = std::to_string(m.ano) + DoisDigitos(m.mes) + DoisDigitos(m.dia) + " " + l.Hora;
    l.Data = FormatarDataSQL(m, formato);
}

void InserirLinhaProtocolo(TBancoDados& banco, const TLinhaProtocolo& l) {
    TTransacao t(banco);
    // By position: the ERP names the columns at positions 6, 8 and 9.
    banco.Executar(
        QStringLiteral("INSERT INTO CTBREINF_PROTOCOL VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {Valor(l.Empresa), Valor(l.Registro), Valor(l.Chave), Valor(l.Data), Valor(l.Hora),
         Valor(l.Seq), TextoOuNulo(l.Protocolo), Valor(l.Situacao), TextoOuNulo(l.Recibo)});
    t.Confirmar();
}

bool GravarProtocolo(TBancoDados& banco, const std::string& codEmpresa, const std::string& titulo,
                     const std::string& chave, const std::string& protocolo, const TDataHora& m) {
    TLinhaProtocolo l;
    l.Empresa = codEmpresa;
    l.Registro = CodigoEventoDoTitulo(titulo);
    l.Chave = ChaveProtocolo(l.Registro, chave);
    l.Protocolo = protocolo;
    MomentoDaLinha(l, m, banco.FormatoDataSQL());
    try {
        InserirLinhaProtocolo(banco, l);
        return true;
    } catch (const EBancoDados&) {
        return false;
    }
}

int GravarResultadoProtocolo(TBancoDados& banco, const TLinhaProtocolo& l) {
    TTransacao t(banco);
    const int n = banco.Executar(
        QStringLiteral("UPDATE CTBREINF_PROTOCOL SET PR_SIT = ?, PR_RECIBO = ? WHERE PR_EMP = ? "
                       "AND PR_REG = ? AND PR_COD = ? AND PR_PROTOCOL = ? AND PR_SEQ = ?"),
        {Valor(l.Situacao), TextoOuNulo(l.Recibo), Valor(l.Empresa), Valor(l.Registro),
         Valor(l.Chave), Valor(l.Protocolo), Valor(l.Seq)});
    t.Confirmar();
    return n;
}

int MarcarReciboExcluido(TBancoDados& banco, const std::string& codEmpresa,
                         const std::string& recibo) {
    if (recibo.empty()) return 0;
    TTransacao t(banco);
    const int n = banco.Executar(
        QStringLiteral("UPDATE CTBREINF_PROTOCOL SET PR_SIT = ? WHERE PR_EMP = ? AND PR_RECIBO = ?"),
        {Valor(kSituacaoExcluido), Valor(codEmpresa), Valor(recibo)});
    t.Confirmar();
    return n;
}

std::string ReciboAtual(TBancoDados& banco, const std::string& codEmpresa,
                        const std::string& codigoEvento, const std::string& chave) {
    const std::string codigo = CodigoEventoDoTitulo(codigoEvento);
    // No comparison with '' (Oracle keeps it as NULL, and the comparison drops every row):
    // empty receipts are skipped here.
    QSqlQuery q = banco.Abrir(
        QStringLiteral("SELECT PR_RECIBO, PR_SIT FROM CTBREINF_PROTOCOL WHERE PR_EMP = ? AND "
                       "PR_REG = ? AND PR_COD = ? AND PR_RECIBO IS NOT NULL") +
            QLatin1String(kMaisNovoPrimeiro),
        Valores({codEmpresa, codigo, chave}));
    std::string recibo;
    while (q.next()) {
        if (TBancoDados::Campo(q, "PR_SIT") == kSituacaoExcluido) continue;
        recibo = AparaTexto(TBancoDados::Campo(q, "PR_RECIBO"));
        if (!recibo.empty()) break;
    }
    q.finish();
    return recibo;
}

std::vector<TReciboRegistrado> RecibosDoPeriodo(TBancoDados& banco, const std::string& codEmpresa,
                                                const std::string& codigoEvento,
                                                const std::string& periodo) {
    const std::string codigo = CodigoEventoDoTitulo(codigoEvento);
    const std::string base = ChaveProtocolo(codigo, periodo);
    const bool porParte = ChaveComParte(codigo);
    QSqlQuery q = banco.Abrir(
        QStringLiteral("SELECT PR_COD, PR_DAT, PR_HOR, PR_RECIBO, PR_SIT FROM CTBREINF_PROTOCOL "
                       "WHERE PR_EMP = ? AND PR_REG = ? AND PR_COD ") +
            (porParte ? QStringLiteral("LIKE ?") : QStringLiteral("= ?")) +
            QStringLiteral(" AND PR_RECIBO IS NOT NULL") + QLatin1String(kMaisNovoPrimeiro),
        Valores({codEmpresa, codigo, porParte ? base + "%" : base}));
    std::vector<TReciboRegistrado> r;
    std::set<std::string> chaves;
    while (q.next()) {
        const std::string chave = TBancoDados::Campo(q, "PR_COD");
        const std::string recibo = AparaTexto(TBancoDados::Campo(q, "PR_RECIBO"));
        if (recibo.empty() || chaves.count(chave)) continue;
        // The newest row with a receipt speaks for its key: when it was removed, the key
        // has no receipt in force.
        chaves.insert(chave);
        if (TBancoDados::Campo(q, "PR_SIT") == kSituacaoExcluido) continue;
        r.push_back(TReciboRegistrado{
            recibo, chave,
            DataDoLog(q.value(q.record().indexOf(QStringLiteral("PR_DAT"))),
                      banco.FormatoDataSQL()) +
                " " + TBancoDados::Campo(q, "PR_HOR")});
    }
    q.finish();
    return r;
}

std::string TextoSituacao(const std::string& situacao) {
    if (situacao == kSituacaoAceito) return "Aceito";
    if (situacao == kSituacaoRecusado) return "Recusado";
    if (situacao == kSituacaoExcluido) return "Excluído";
    if (situacao == kSituacaoEnviado) return "Aguardando resultado";
    return situacao;
}

namespace {

// The row under `q` (PR_COD, PR_DAT, PR_HOR, PR_PROTOCOL, PR_SIT, PR_RECIBO, PR_SEQ).
TLinhaRegistrada LinhaRegistrada(const QSqlQuery& q, const std::string& formatoData) {
    return TLinhaRegistrada{
        TBancoDados::Campo(q, "PR_COD"),
        DataDoLog(q.value(q.record().indexOf(QStringLiteral("PR_DAT"))), formatoData) + " " +
            TBancoDados::Campo(q, "PR_HOR"),
        TBancoDados::Campo(q, "PR_PROTOCOL"), TBancoDados::Campo(q, "PR_SIT"),
        TBancoDados::Campo(q, "PR_RECIBO"), TBancoDados::Campo(q, "PR_SEQ")};
}

}  // namespace

std::vector<TLinhaRegistrada> LinhasDoLog(TBancoDados& banco, const std::string& codEmpresa,
                                          const std::string& codigoEvento, const TDataHora& desde) {
    TLinhaProtocolo inicio;
    MomentoDaLinha(inicio, TDataHora::Data(desde.ano, desde.mes, desde.dia), banco.FormatoDataSQL());
    QSqlQuery q = banco.Abrir(
        QStringLiteral("SELECT PR_COD, PR_DAT, PR_HOR, PR_PROTOCOL, PR_SIT, PR_RECIBO, PR_SEQ "
                       "FROM CTBREINF_PROTOCOL WHERE PR_EMP = ? AND PR_REG = ? AND PR_SEQ >= ?") +
            QLatin1String(kMaisNovoPrimeiro),
        Valores({codEmpresa, CodigoEventoDoTitulo(codigoEvento), inicio.Seq}));
    std::vector<TLinhaRegistrada> r;
    while (q.next()) r.push_back(LinhaRegistrada(q, banco.FormatoDataSQL()));
    q.finish();
    return r;
}

std::vector<TLinhaRegistrada> LinhasDoPeriodo(TBancoDados& banco, const std::string& codEmpresa,
                                              const std::string& codigoEvento,
                                              const std::string& periodo) {
    const std::string codigo = CodigoEventoDoTitulo(codigoEvento);
    const std::string base = ChaveProtocolo(codigo, periodo);
    const bool porParte = ChaveComParte(codigo);
    QSqlQuery q = banco.Abrir(
        QStringLiteral("SELECT PR_COD, PR_DAT, PR_HOR, PR_PROTOCOL, PR_SIT, PR_RECIBO, PR_SEQ "
                       "FROM CTBREINF_PROTOCOL WHERE PR_EMP = ? AND PR_REG = ? AND PR_COD ") +
            (porParte ? QStringLiteral("LIKE ?") : QStringLiteral("= ?")) +
            QLatin1String(kMaisNovoPrimeiro),
        Valores({codEmpresa, codigo, porParte ? base + "%" : base}));
    std::vector<TLinhaRegistrada> r;
    while (q.next()) r.push_back(LinhaRegistrada(q, banco.FormatoDataSQL()));
    q.finish();
    std::reverse(r.begin(), r.end());
    return r;
}

namespace {

// The columns UltimoProtocolo reads, by position.
const char* const kColunasUltimo =
    "SELECT PR_EMP, PR_COD, PR_DAT, PR_HOR, PR_PROTOCOL, PR_RECIBO FROM CTBREINF_PROTOCOL "
    "WHERE PR_EMP = ? AND PR_REG = ? AND PR_COD ";

// The row under `q` (read with kColunasUltimo) as the preview shows it; not found when
// the row has no company.
TColunasProtocolo ColunasDaLinha(const QSqlQuery& q, const std::string& formatoData) {
    TColunasProtocolo c;
    if (TBancoDados::Campo(q, 0).empty()) return c;
    c.Encontrado = true;
    c.Protocolo = TBancoDados::Campo(q, 4);
    c.Data = DataDoLog(q.value(2), formatoData) + " " + TBancoDados::Campo(q, 3);
    c.Recibo = TBancoDados::Campo(q, 5);
    return c;
}

}  // namespace

TColunasProtocolo UltimoProtocolo(TBancoDados& banco, const std::string& codEmpresa,
                                  const std::string& titulo, const std::string& chave) {
    const std::string codigo = CodigoEventoDoTitulo(titulo);
    QSqlQuery q = banco.Abrir(QLatin1String(kColunasUltimo) + QStringLiteral("= ?") +
                                  QLatin1String(kMaisNovoPrimeiro),
                              Valores({codEmpresa, codigo, ChaveProtocolo(codigo, chave)}));
    TColunasProtocolo c;
    if (q.next()) c = ColunasDaLinha(q, banco.FormatoDataSQL());
    q.finish();
    return c;
}

std::map<std::string, TColunasProtocolo> UltimosProtocolos(TBancoDados& banco,
                                                           const std::string& codEmpresa,
                                                           const std::string& titulo,
                                                           const std::vector<std::string>& chaves) {
    std::map<std::string, TColunasProtocolo> r;
    if (chaves.empty()) return r;
    const std::string codigo = CodigoEventoDoTitulo(titulo);
    // The keys each log key stands for.
    std::map<std::string, std::vector<const std::string*>> doLog;
    for (const std::string& chave : chaves) doLog[ChaveProtocolo(codigo, chave)].push_back(&chave);

    // One key is looked up as it is; several by what they all start with (the period of
    // the kinds keyed by period and party), cut before a LIKE wildcard so that no row of
    // theirs is missed. Rows of other keys that match are skipped below.
    QString condicao = QStringLiteral("= ?");
    std::string valor = doLog.begin()->first;
    if (doLog.size() > 1) {
        const std::string& primeira = doLog.begin()->first;
        const std::string& ultima = doLog.rbegin()->first;
        std::size_t n = 0;
        while (n < primeira.size() && n < ultima.size() && primeira[n] == ultima[n] &&
               primeira[n] != '%' && primeira[n] != '_')
            ++n;
        condicao = QStringLiteral("LIKE ?");
        valor = primeira.substr(0, n) + "%";
    }
    QSqlQuery q = banco.Abrir(
        QLatin1String(kColunasUltimo) + condicao + QLatin1String(kMaisNovoPrimeiro),
        Valores({codEmpresa, codigo, valor}));
    std::set<std::string> vistas;
    while (q.next()) {
        const std::string chaveLog = TBancoDados::Campo(q, 1);
        const auto alvo = doLog.find(chaveLog);
        // Newest first: the first row of a key is the one shown.
        if (alvo == doLog.end() || !vistas.insert(chaveLog).second) continue;
        const TColunasProtocolo c = ColunasDaLinha(q, banco.FormatoDataSQL());
        if (!c.Encontrado) continue;
        for (const std::string* chave : alvo->second) r.emplace(*chave, c);
        if (vistas.size() == doLog.size()) break;
    }
    q.finish();
    return r;
}

std::string TextoDataHora(const TDataHora& m) {
    if (m.DataVazia()) return {};
    std::string r = TextoData(m);
    if (!m.HoraVazia()) {
        r += " " + DoisDigitos(m.hora) + ":" + DoisDigitos(m.minuto) + ":" + DoisDigitos(m.segundo);
    }
    return r;
}

std::vector<std::string> ExibirRetornoLote(const TRetEnvioLote& r) {
    std::vector<std::string> l;
    l.push_back("ideTransmissor: " + r.IdeTransmissor.IdTransmissor);
    l.push_back("cdStatus      : " + std::to_string(r.Status.cdStatus));
    l.push_back("descRetorno   : " + r.Status.descRetorno);
    // The 2.x answer carries the lot's protocol, which later consultations need.
    if (!r.dadosRecepcaoLote.protocoloEnvio.empty()) {
        l.push_back("protocoloEnvio: " + r.dadosRecepcaoLote.protocoloEnvio);
    }
    l.push_back(" **Ocorrencias");
    for (std::size_t i = 0; i < r.Status.Ocorrencias.Count(); ++i) {
        const auto& o = r.Status.Ocorrencias[i];
        l.push_back("   tipo: " + std::to_string(static_cast<int>(o.tipo)));
        l.push_back("   localizacaoErroAviso: " + o.localizacao);
        // The code as it came: the 2.x codes have letters ("MS0030").
        l.push_back("   codigo: " +
                    (o.codigoTexto.empty() ? std::to_string(o.codigo) : o.codigoTexto));
        l.push_back("   descricao: " + o.descricao);
    }

    l.push_back("retornoEventos");
    for (std::size_t i = 0; i < r.eventos.Count(); ++i) {
        const TeventoCollectionItem& e = r.eventos[i];
        // The R-4000 series is answered with evtRet (R-9005) instead of evtTotal.
        const bool ret = e.evtTotal.Id.empty() && !e.evtRet.Id.empty();
        const std::string& id = ret ? e.evtRet.Id : e.evtTotal.Id;
        const TideStatus& st = ret ? e.evtRet.ideStatus : e.evtTotal.ideStatus;
        const TInfoRecEv& rec = ret ? e.evtRet.infoRecEv : e.evtTotal.infoRecEv;
        std::string recibo =
            ret ? e.evtRet.infoTotal.nrRecArqBase : e.evtTotal.infoTotal.nrRecArqBase;
        // The 2.x layouts put the receipt in infoRecEv.
        if (recibo.empty()) recibo = rec.nrRecArqBase;

        l.push_back("Evento Id: " + e.Id);
        l.push_back("   Id...........: " + id);
        l.push_back("   Cód Retorno..: " + st.cdRetorno);
        l.push_back("   Descrição....: " + st.descRetorno);
        l.push_back("   Nro Recibo...: " + recibo);
        l.push_back(" **Ocorrencias");
        for (std::size_t j = 0; j < st.regOcorrs.Count(); ++j) {
            const auto& o = st.regOcorrs[j];
            l.push_back("   Tipo............: " + std::to_string(o.tpOcorr));
            l.push_back("   Local Erro Aviso: " + o.localErroAviso);
            l.push_back("   Código Resp.... : " + o.codResp);
            l.push_back("   Descricao Resp..: " + o.dscResp);
        }
        l.push_back(" **Informações de processamento dos eventos ");
        if (ret) {
            l.push_back("   Num. Protocolo do Lote..............: " + rec.nrProtLote);
        } else {
            l.push_back("   Num. Protocolo de Entrega do Evento.: " + rec.nrProtEntr);
        }
        l.push_back("   Data/Hora do Processamento do Evento: " + TextoDataHora(rec.dhProcess));
        l.push_back("   Tipo do Evento......................: " + rec.tpEv);
        l.push_back("   ID do Evento........................: " + rec.idEv);
        l.push_back("   Hash do arquivo processado..........: " + rec.hash);
    }
    return l;
}

}  // namespace nv
