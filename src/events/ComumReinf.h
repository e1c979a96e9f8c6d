#pragma once
// Blocks shared by the event kinds. A new block starts with every enumeration at its
// first member, every text empty, every number zero and every date the zero date.
#include <string>

#include "xml/ConversaoReinf.h"
#include "xml/Valor.h"

namespace nv {

struct TIdeEvento {
    TProcessoEmissao procEmi{};
    std::string verProc;     // version of the issuing application
    std::string retifS1250;  // only for a kind this system never fills
};

struct TIdeEvento2 : TIdeEvento {
    TIndicadorRetificacao indRetif{};
    std::string nrRecibo;  // receipt of the event being rectified
    std::string perApur;   // YYYY-MM
};

struct TIdeEvento3 : TIdeEvento {
    TIndicadorRetificacao indRetif{};
    std::string nrRecibo;
    TDataHora dtApuracao;
};

struct TInscricao {
    TTipoInscricao tpInsc{};
    std::string nrInsc;
};

struct TinfoComplContri {
    std::string natJur;  // legal-nature code
};

struct TideContri : TInscricao {
    bool OrgaoPublico = false;
    TinfoComplContri infoComplContri;
};

struct TidePeriodo {
    std::string iniValid, fimValid;  // YYYY-MM
};

// Contributor block of the lot document and of the returns.
struct TideContrib : TInscricao {};

// Person responsible for the information (closing events).
struct TideRespInf {
    std::string nmResp, cpfResp, telefone, email;
};

}  // namespace nv
