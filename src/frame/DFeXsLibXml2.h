#pragma once
// libxml2 back end of the XML signature: enveloped XMLDSig signature of one element,
// its verification, and XSD validation with parsed schemas kept per file.
#include <memory>
#include <string>

#include "frame/DFeSSL.h"

struct _xmlDoc;

namespace nv {

// True when the first 50 characters declare UTF-8 ("encoding" followed by "utf-8").
bool XmlDeclaraUTF8(const std::string& xml);

// libxml2 set-up, once per process, under a lock.
void IniciarLibXml2();

// Stand-in for the MSXML back end: selectable, supplies nothing.
class TDFeSSLXmlSignMsXml : public TDFeSSLXmlSignClass {
  public:
    explicit TDFeSSLXmlSignMsXml(TDFeSSL& ssl);
    std::string NomeClasse() const override { return "TDFeSSLXmlSignMsXml"; }
};

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
  public:
    explicit TDFeSSLXmlSignLibXml2(TDFeSSL& ssl);

    std::string Assinar(const std::string& conteudoXML, const std::string& docElement,
                        const std::string& infElement, const std::string& signatureNode,
                        const std::string& selectionNamespaces, const std::string& idSignature,
                        const std::string& atributoId) override;
    bool Validar(const std::string& conteudoXML, const std::string& arqSchema,
                 std::string& msgErro) override;
    std::string AssinarEValidar(const std::string& conteudoXML, const std::string& docElement,
                                const std::string& infElement, const std::string& atributoId,
                                const std::string& arqSchema, bool& valido,
                                std::string& msgErro) override;
    bool ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                           const std::string& infElement, const std::string& signatureNode,
                           const std::string& selectionNamespaces, const std::string& idSignature,
                           const std::string& atributoId) override;

    std::string NomeClasse() const override { return "TDFeSSLXmlSignLibXml2"; }

  protected:
    // Assinar's work; with `schema`, the signed tree is validated before it is written
    // out (AssinarEValidar).
    std::string AssinarDocumento(const std::string& conteudoXML, const std::string& docElement,
                                 const std::string& infElement, const std::string& signatureNode,
                                 const std::string& selectionNamespaces,
                                 const std::string& idSignature, const std::string& atributoId,
                                 const std::string* schema, bool* valido, std::string* msgErro);
    // The signature element is always "Signature" in the XMLDSig namespace, whatever
    // the caller passed.
    virtual void VerificarValoresPadrao(std::string& signatureNode,
                                        std::string& selectionNamespaces);

  private:
    // Kept between documents of a batch: the parsed signature template and the
    // certificate's text as it goes into X509Certificate.
    std::shared_ptr<_xmlDoc> FModelo;
    std::string FChaveModelo;
    std::string FCertificadoLido;
    std::string FCertificadoSemBrancos;
};

}  // namespace nv
