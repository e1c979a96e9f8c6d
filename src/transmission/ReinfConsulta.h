#pragma once
// The request of an event-receipt consultation: the consultar document of the 1.x
// layouts (GerarConsulta) and the query path of the 2.x layouts (AcrescentarCaminho),
// both built from the kind of the event and its key fields.
#include <string>

#include "xml/ConversaoReinf.h"
#include "xml/Gerador.h"
#include "xml/Valor.h"

namespace nv {

class TReinfConsulta {
  public:
    // Writes the request; callers may set its options (alerts, text treatment).
    TGerador Gerador;

    std::string Declaracoes;  // namespace declarations of the consultar element
    TTipoEventoReinf TipoEvento = TTipoEventoReinf::teR1000;
    std::string tpInsc;         // set by the operations: "1" or "2"
    std::string nrInsc;         // contributor (a CNPJ is cut to its 8-digit root)
    std::string tpInscEstab;    // set by the operations: "1" or "4"
    std::string nrInscEstab;    // establishment; provider (R-2020), producer (R-2055)
    std::string perApur;        // YYYY-MM
    std::string cnpjPrestador;  // service provider (R-2010)
    std::string tpInscTomador;  // set by the operations: "1" or "4"
    std::string nrInscTomador;  // service taker (R-2020)
    TDataHora dtApur;           // date of the sports event (R-3010), in its path too
    std::string nrInscAdq;      // set by the operations: the whole CNPJ given in nrInsc
    std::string tpInscProd;     // set by the operations: "1" or "2"
    std::string nrInscBenef;    // beneficiary (R-4010, R-4020)
    std::string cnpjFont;       // paying source (R-4080)

    // Writes the 1.x request into Gerador.ArquivoFormatoXML (cleared first, with its
    // alerts). True when the writer recorded no alert.
    bool GerarConsulta();

    // Appends the 2.x query path of the event kind to the service address.
    void AcrescentarCaminho(std::string& url);

  private:
    void Normalizar();
};

}  // namespace nv
