#include "workflow/LogProtocolo.h"

#include <QSqlRecord>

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

std::string ChaveProtocolo(const std::string& codigoEvento, const std::string& chave) {
    const std::string c = CodigoEventoDoTitulo(codigoEvento);
    if (c == "R-2099" || c == "R-4010" || c == "R-4020" || c == "R-4099") {
        return CopiaTexto(chave, 1, 2) + CopiaTexto(chave, 4, 4);
    }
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

bool GravarProtocolo(TBancoDados& banco, const std::string& codEmpresa, const std::string& titulo,
                     const std::string& chave, const std::string& protocolo, const TDataHora& m) {
    const std::string codigo = CodigoEventoDoTitulo(titulo);
    const std::string hora =
        DoisDigitos(m.hora) + ":" + DoisDigitos(m.minuto) + ":" + DoisDigitos(m.segundo);
    const std::string seq =
        std::to_string(m.ano) + DoisDigitos(m.mes) + DoisDigitos(m.dia) + " " + hora;
    try {
        TTransacao t(banco);
        // By position: the ERP names the columns at positions 6, 8 and 9.
        banco.Executar(
            QStringLiteral("INSERT INTO CTBREINF_PROTOCOL VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {Valor(codEmpresa), Valor(codigo), Valor(ChaveProtocolo(codigo, chave)),
             Valor(FormatarDataSQL(m, banco.FormatoDataSQL())), Valor(hora), Valor(seq),
             TextoOuNulo(protocolo), Valor("0"), TextoOuNulo("")});
        t.Confirmar();
        return true;
    } catch (const EBancoDados&) {
        return false;
    }
}

TColunasProtocolo UltimoProtocolo(TBancoDados& banco, const std::string& codEmpresa,
                                  const std::string& titulo, const std::string& chave) {
    const std::string codigo = CodigoEventoDoTitulo(titulo);
    // Newest first; rows without a date or time (not written by this program) last on
    // every engine.
    QSqlQuery q = banco.Abrir(
        QStringLiteral("SELECT PR_EMP, PR_SEQ, PR_DAT, PR_HOR, PR_PROTOCOL, PR_RECIBO "
                       "FROM CTBREINF_PROTOCOL WHERE PR_EMP = ? AND PR_REG = ? AND PR_COD = ? "
                       "ORDER BY CASE WHEN PR_DAT IS NULL THEN 1 ELSE 0 END, PR_DAT DESC, "
                       "CASE WHEN PR_HOR IS NULL THEN 1 ELSE 0 END, PR_HOR DESC, PR_SEQ DESC"),
        Valores({codEmpresa, codigo, ChaveProtocolo(codigo, chave)}));
    TColunasProtocolo c;
    if (q.next() && !TBancoDados::Campo(q, "PR_EMP").empty()) {
        c.Encontrado = true;
        c.Protocolo = TBancoDados::Campo(q, "PR_PROTOCOL");
        c.Data = DataDoLog(q.value(q.record().indexOf(QStringLiteral("PR_DAT"))),
                           banco.FormatoDataSQL()) +
                 " " + TBancoDados::Campo(q, "PR_HOR");
        c.Recibo = TBancoDados::Campo(q, "PR_RECIBO");
    }
    q.finish();
    return c;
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
