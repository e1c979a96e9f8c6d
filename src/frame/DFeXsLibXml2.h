#pragma once
// libxml2 back end of the XML signature: enveloped XMLDSig signature of one element,
// its verification, and XSD validation with parsed schemas kept per file.
#include <string>

#include "frame/DFeSSL.h"

namespace nv {

// True when the first 50 characters declare UTF-8 ("encoding" followed by "utf-8").
bool XmlDeclaraUTF8(const std::string& xml);

// Stand-in for the MSXML back end: selectable, supplies nothing.
class TDFeSSLXmlSignMsXml : public TDFeSSLXmlSignClass {
  public:
    explicit TDFeSSLXmlSignMsXml(TDFeSSL& ssl);
    std::string NomeClasse() const override { return "TDFeSSLXmlSignMsXml"; }
};

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
  public:
    explicit TDFeSSLXmlSignLibXml2(TDFeSSL& ssl);
    std::string NomeClasse() const override { return "TDFeSSLXmlSignLibXml2"; }
};

}  // namespace nv
