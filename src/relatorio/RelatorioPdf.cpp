/*
 * Lays a period report out as HTML and prints that HTML into a PDF. GravarRelatorioPdf drives the
 * work: it refuses an empty report, opens a QSaveFile, loads the text from HtmlDoRelatorio into a
 * QTextDocument and prints it through a QPdfWriter on that file. The file gets its final name only
 * at commit, after the writer is gone. Report text enters the HTML through H, which escapes it.
 */
#include "relatorio/RelatorioPdf.h"

#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QString>
#include <QTextDocument>

namespace nv {

namespace {

QString H(const std::string& s) {
    return QString::fromStdString(s).toHtmlEscaped();
}

// An absent total becomes a dash, which keeps it apart from a total of zero.
QString Valor(const std::optional<TMoeda>& v) {
    return v ? H(TextoValorRelatorio(*v)) : QStringLiteral("—");
}

}  // namespace

// Reads the clock for the emission time, so two calls with the same report can give different
// text.
std::string HtmlDoRelatorio(const TRelatorioPeriodo& r) {
    QString h;
    h += QStringLiteral("<html><body>");
    h += QStringLiteral("<h2>EFD-Reinf - Relatório do período %1</h2>").arg(H(r.Periodo));
    // One arg call takes all four values and replaces the markers in a single pass; chained calls
    // would also replace a "%2" that came inside a company name.
    h += QStringLiteral("<p>Empresa %1 - %2 - CNPJ %3<br>Emitido em %4</p>")
             .arg(H(r.Empresa), H(r.NomeEmpresa), H(r.CNPJ),
                  QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    // Cells built from this do not wrap; the description, written with a plain td below, is the
    // one column that gives way when the page is narrow.
    const QString celula = QStringLiteral("<td nowrap>%1</td>");
    for (const TGrupoRelatorio& g : r.Grupos) {
        h += QStringLiteral("<h3>%1 - %2</h3>").arg(H(g.Registro), H(g.Nome));
        h += QStringLiteral(
            "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\">"
            "<tr><th>Chave</th><th>Descrição</th><th>Protocolo</th><th>Data/Hora</th>"
            "<th>Recibo</th><th>Situação</th></tr>");
        for (const TLinhaRelatorio& l : g.Linhas) {
            h += QStringLiteral("<tr>") + celula.arg(H(l.Chave)) +
                 QStringLiteral("<td>%1</td>").arg(H(l.Descricao)) + celula.arg(H(l.Protocolo)) +
                 celula.arg(H(l.DataHora)) + celula.arg(H(l.Recibo)) + celula.arg(H(l.Situacao)) +
                 QStringLiteral("</tr>");
            if (l.Totais.empty()) continue;
            // The totals go in a table nested in a second row: one empty cell plus a span of 5
            // fill the 6 columns of the header.
            h += QStringLiteral(
                "<tr><td></td><td colspan=\"5\"><table cellspacing=\"0\" cellpadding=\"2\">"
                "<tr><th align=\"left\">Total</th><th align=\"right\">ERP</th>"
                "<th align=\"right\">Receita Federal</th><th></th></tr>");
            for (const TTotalComparado& t : l.Totais) {
                h += QStringLiteral("<tr><td>%1</td><td align=\"right\" nowrap>%2</td>"
                                    "<td align=\"right\" nowrap>%3</td><td>%4</td></tr>")
                         .arg(H(t.Nome), Valor(t.ERP), Valor(t.Receita),
                              t.Diferente() ? QStringLiteral(
                                                  "<b><font color=\"#b00000\">DIFERENÇA</font></b>")
                                            : QString());
            }
            h += QStringLiteral("</table></td></tr>");
        }
        h += QStringLiteral("</table>");
    }
    const int diferencas = r.Diferencas();
    h += diferencas == 0
             ? QStringLiteral("<p>Nenhuma diferença entre os totais do ERP e os apurados pela "
                              "Receita Federal.</p>")
             : QStringLiteral("<p><b>%1 diferença(s) entre os totais do ERP e os apurados pela "
                              "Receita Federal.</b></p>")
                   .arg(diferencas);
    h += QStringLiteral("</body></html>");
    return h.toStdString();
}

void GravarRelatorioPdf(const TRelatorioPeriodo& r, const std::string& arquivo) {
    if (r.Vazio())
        throw ENvException("Nenhum evento foi enviado no período " + r.Periodo +
                           ": o relatório não foi gerado.");
    QSaveFile saida(QString::fromStdString(arquivo));
    if (!saida.open(QIODevice::WriteOnly))
        throw ENvException("Não foi possível criar o arquivo " + arquivo + ": " +
                           saida.errorString().toStdString());
    {
        // The inner block destroys the document and the writer, which writes to `saida`, before
        // commit closes that file.
        QPdfWriter pdf(&saida);
        pdf.setTitle(QStringLiteral("EFD-Reinf - Relatório do período %1")
                         .arg(QString::fromStdString(r.Periodo)));
        pdf.setCreator(QStringLiteral("EFD-Reinf desktop"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        pdf.setResolution(150);
        QTextDocument doc;
        QFont fonte = doc.defaultFont();
        fonte.setPointSizeF(8);
        doc.setDefaultFont(fonte);
        doc.setHtml(QString::fromStdString(HtmlDoRelatorio(r)));
        doc.print(&pdf);
    }
    // print returns no error itself; a write that failed during it makes commit return false and
    // drop the temporary file.
    if (!saida.commit())
        throw ENvException("Não foi possível gravar o arquivo " + arquivo + ": " +
                           saida.errorString().toStdString());
}

}  // namespace nv
