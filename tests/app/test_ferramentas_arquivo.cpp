// The hidden file tools of the action bar: schema validation, signature check (of a
// document signed by xmlsec1) and the event file loader's report.
#include <QFile>
#include <QPlainTextEdit>
#include <QtTest>

#include "app/TForm2.h"
#include "support_ambiente.h"
#include "support_dialogos.h"

using namespace nv;
using namespace nv::app;
using namespace nv::app::teste;

namespace {

// A QVERIFY that fails in here returns from this helper, not from the calling test, which goes on
// though marked as failed. The file is opened without text translation, so line endings are
// written exactly as given.
void Gravar(const QString& caminho, const QByteArray& texto) {
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
}

}  // namespace

// The tests share the folder and settings file of FAmbiente; each makes its own window and dialog
// capture, so no message or memo text passes from one to another.
class TesteFerramentasArquivo : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void validar_schema();
    void validar_assinatura();
    void ler_arquivo_xml_cancelado();

  private:
    std::unique_ptr<TForm2> Criar();
    TAmbienteTeste FAmbiente;
};

void TesteFerramentasArquivo::initTestCase() {
    // OpenSSL and libxml2 back ends; no certificate is needed to check.
    Gravar(FAmbiente.Arquivo(QStringLiteral("ferramentas.ini")),
           "[Certificado]\nCryptLib=1\nXmlSignLib=4\n[Geral]\nPathSalvar=" +
               FAmbiente.Arquivo(QStringLiteral("saida")).toUtf8() + "\n");
}

// Needs the settings file written by initTestCase. Callers create their dialog capture first, so
// that it is in place while the window is built and outlives it.
std::unique_ptr<TForm2> TesteFerramentasArquivo::Criar() {
    TForm2::TOpcoes opcoes;
    opcoes.ArquivoConfiguracoes = FAmbiente.Arquivo(QStringLiteral("ferramentas.ini"));
    return std::make_unique<TForm2>(std::move(opcoes));
}

void TesteFerramentasArquivo::validar_schema() {
    // The schema asks for a decimal in valor: 10.50 fits it and "dez" does not.
    const QString xsd = FAmbiente.Arquivo(QStringLiteral("nota.xsd"));
    Gravar(xsd,
           "<?xml version=\"1.0\"?>\n<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
           "<xs:element name=\"nota\"><xs:complexType><xs:sequence>"
           "<xs:element name=\"valor\" type=\"xs:decimal\"/></xs:sequence></xs:complexType>"
           "</xs:element></xs:schema>\n");
    const QString bom = FAmbiente.Arquivo(QStringLiteral("bom.xml"));
    const QString ruim = FAmbiente.Arquivo(QStringLiteral("ruim.xml"));
    Gravar(bom, "<nota><valor>10.50</valor></nota>\n");
    Gravar(ruim, "<nota><valor>dez</valor></nota>\n");
    // xmllint, an independent judge, agrees on both files.
    QVERIFY(!Executar("xmllint --noout --schema '" + xsd + "' '" + bom + "' 2>/dev/null").isNull());
    // A null result stands for a failed command, so the bad file must give null here while the
    // good one must not.
    QVERIFY(Executar("xmllint --noout --schema '" + xsd + "' '" + ruim + "' 2>/dev/null").isNull());

    TCapturaDialogos dialogos;
    auto j = Criar();
    QVERIFY2(dialogos.Erros.isEmpty(), qPrintable(dialogos.Erros.join('\n')));
    // The queued files are handed out in order, one for each dialog. Each click asks for a
    // document and then a schema, so these four serve two clicks: bom with xsd, then ruim with
    // xsd.
    dialogos.ArquivosEscolhidos = {bom, xsd, ruim, xsd};
    j->btnValidarSchemaClick();
    j->btnValidarSchemaClick();
    QCOMPARE(dialogos.TitulosArquivo, (QStringList{"Selecione o Arquivo", "Selecione o Schema",
                                                   "Selecione o Arquivo", "Selecione o Schema"}));
    QVERIFY2(dialogos.Erros.isEmpty(), qPrintable(dialogos.Erros.join('\n')));
    // An invalid document is a result and not an error: it arrives as a message, and the error
    // list stays empty.
    QCOMPARE(dialogos.Mensagens.size(), 2);
    QCOMPARE(dialogos.Mensagens[0], QStringLiteral("OK"));
    // The rest of the wording is left open; the message must differ from OK and name the element
    // at fault.
    QVERIFY(dialogos.Mensagens[1] != QStringLiteral("OK"));
    QVERIFY2(dialogos.Mensagens[1].contains(QLatin1String("valor")),
             qPrintable(dialogos.Mensagens[1]));
    // Cancelling the schema does nothing.
    dialogos.ArquivosEscolhidos = {bom};
    // The one queued file answers the document dialog, and the schema dialog finds the queue
    // empty, which counts as cancelled.
    j->btnValidarSchemaClick();
    QCOMPARE(dialogos.Mensagens.size(), 2);
}

void TesteFerramentasArquivo::validar_assinatura() {
    const QString chave = ArquivoPKI(QStringLiteral("ecnpj-chave.pem"));
    const QString cert = ArquivoPKI(QStringLiteral("ecnpj.pem"));
    if (!QFile::exists(chave)) QSKIP("PKI de teste ausente");
    // command -v prints nothing when the program is not found.
    if (Executar(QStringLiteral("command -v xmlsec1")).trimmed().isEmpty())
        QSKIP("xmlsec1 ausente");
    // The empty DigestValue, SignatureValue and X509Data are filled in by xmlsec1. The empty URI
    // signs the whole document, and the enveloped-signature transform leaves the Signature element
    // itself out of the digest.
    const QString modelo = FAmbiente.Arquivo(QStringLiteral("modelo.xml"));
    Gravar(modelo,
           "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/teste\"><evt id=\"ID1\">"
           "<valor>10</valor></evt>"
           "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
           "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
           "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
           "<Reference URI=\"\"><Transforms>"
           "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
           "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
           "<DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue/>"
           "</Reference></SignedInfo><SignatureValue/><KeyInfo><X509Data/></KeyInfo></Signature>"
           "</Reinf>\n");
    const QString assinado = FAmbiente.Arquivo(QStringLiteral("assinado.xml"));
    // The certificate follows the key after a comma so that xmlsec1 can write it into X509Data.
    QVERIFY(!Executar("xmlsec1 --sign --privkey-pem '" + chave + "','" + cert + "' --output '" +
                      assinado + "' '" + modelo + "' 2>&1")
                 .isNull());
    QFile f(assinado);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray texto = f.readAll();
    f.close();
    QVERIFY(texto.endsWith('\n'));  // a line break at the end, as files here have
    const QString adulterado = FAmbiente.Arquivo(QStringLiteral("adulterado.xml"));
    // replace() edits in place, so it works on a copy and texto stays as signed for the CRLF file.
    // With 10 turned into 99, the digest in the signature no longer matches the content.
    Gravar(adulterado, QByteArray(texto).replace("<valor>10</valor>", "<valor>99</valor>"));
    const QString crlf = FAmbiente.Arquivo(QStringLiteral("crlf.xml"));
    // Drops the final line feed, checked above, and adds CR LF. Canonical XML leaves out white
    // space after the root element, so the signature still holds.
    Gravar(crlf, texto.left(texto.size() - 1) + "\r\n");

    TCapturaDialogos dialogos;
    auto j = Criar();
    // One file is used by each click, so the messages below come in this order: signed, CRLF,
    // altered.
    dialogos.ArquivosEscolhidos = {assinado, crlf, adulterado};
    j->btnValidarAssinaturaClick();
    j->btnValidarAssinaturaClick();
    j->btnValidarAssinaturaClick();
    QVERIFY2(dialogos.Erros.isEmpty(), qPrintable(dialogos.Erros.join('\n')));
    QCOMPARE(dialogos.Mensagens.size(), 3);
    QCOMPARE(dialogos.Mensagens[0], QStringLiteral("OK"));
    QCOMPARE(dialogos.Mensagens[1], QStringLiteral("OK"));
    QVERIFY(dialogos.Mensagens[2] != QStringLiteral("OK"));
    // The refusal must also carry some text for the user.
    QVERIFY(!dialogos.Mensagens[2].isEmpty());
}

void TesteFerramentasArquivo::ler_arquivo_xml_cancelado() {
    TCapturaDialogos dialogos;
    auto j = Criar();
    // A marker text, to show whether a load rewrites the memo.
    j->mmoDados->setPlainText(QStringLiteral("antes"));
    j->btnLerArqXMLClick();
    QCOMPARE(dialogos.TitulosArquivo,
             QStringList{QStringLiteral("Selecione o Evento (Arquivo XML)")});
    // The dialog starts in the folder that the settings file gives as PathSalvar.
    QCOMPARE(dialogos.PastasIniciais.first(),
             QString::fromStdString(j->Reinf().Configuracoes().Arquivos().PathSalvar()));
    QCOMPARE(j->mmoDados->toPlainText(),
             QStringLiteral("XML de Eventos Carregado com Sucesso!\n "));
    // A file that is not a Reinf document: the error box, the memo as it was.
    const QString lixo = FAmbiente.Arquivo(QStringLiteral("lixo.xml"));
    // Well-formed XML with a foreign root, so the load is refused for what the document is and not
    // for its syntax.
    Gravar(lixo, "<nada/>\n");
    dialogos.ArquivosEscolhidos = {lixo};
    // The first load replaced the marker, so it is set again.
    j->mmoDados->setPlainText(QStringLiteral("antes"));
    j->btnLerArqXMLClick();
    QCOMPARE(dialogos.Erros.size(), 1);
    QCOMPARE(j->mmoDados->toPlainText(), QStringLiteral("antes"));
}

// QTEST_MAIN supplies main() with the application object that widgets need. The moc include is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TesteFerramentasArquivo)
#include "test_ferramentas_arquivo.moc"
