#pragma once
// Blocks shared by the readers of the tax authority's answers (lot return, per-event
// returns, consultation returns), the owning list they use, and the small reading
// helpers that turn a field of the reader's current group into a typed value.
// A new block starts with every text empty, every number zero, every date the zero date
// and every enumeration at its first member.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "events/ComumReinf.h"
#include "xml/ConversaoReinf.h"
#include "xml/Leitor.h"
#include "xml/Valor.h"

namespace nv {

template <class Item>
using TColecaoRetorno = TColecao<Item>;

// Transmitter of a 1.x lot.
struct TIdeTransmissor {
    std::string IdTransmissor;
};

// One occurrence of a lot's status.
struct TOcorrenciasCollectionItem {
    std::int32_t codigo = 0;
    // The code as it came: the 2.x services send codes with letters ("MS0030"), which
    // the integer above cannot hold.
    std::string codigoTexto;
    std::string descricao;
    std::uint8_t tipo = 0;
    std::string localizacao;
};
class TOcorrenciasCollection : public TColecaoRetorno<TOcorrenciasCollectionItem> {};

// Status of a lot: cdStatus (1.x), cdResposta (2.x) or cdRetorno of a bare Reinf/ideStatus.
struct TStatus {
    std::int32_t cdStatus = 0;
    std::string descRetorno;
    TOcorrenciasCollection Ocorrencias;
};

// One occurrence of an event's status.
struct TregOcorrsCollectionItem {
    std::int32_t tpOcorr = 0;
    std::string localErroAviso;
    std::string codResp;
    std::string dscResp;
};
class TregOcorrsCollection : public TColecaoRetorno<TregOcorrsCollectionItem> {};

// Status of one event as the tax authority returned it.
struct TideStatus {
    std::string cdRetorno;  // as read, leading zeros included
    std::string descRetorno;
    TregOcorrsCollection regOcorrs;
};

struct TIdeEvento1 {
    std::string perApur;
};

// Receipt data of one event. nrProtEntr is read by the R-5001/R-9001/R-5011/R-9011
// returns, nrProtLote by R-9005/R-9015; the other one stays empty.
struct TInfoRecEv {
    std::string nrRecArqBase;  // the receipt number
    std::string nrProtEntr;
    std::string nrProtLote;
    TDataHora dhProcess;
    TDataHora dhRecepcao;
    std::string tpEv;
    std::string idEv;
    std::string hash;
};

// Field readers over the reader's current group. An absent field gives the empty value
// of its type; a malformed date or time throws EConvertError (the readers turn that into
// a false result).
namespace retorno {

std::string Texto(const TLeitor& l, const std::string& tag);
std::int32_t Inteiro(const TLeitor& l, const std::string& tag);
double Valor(const TLeitor& l, const std::string& tag);  // two decimal places
TDataHora DataHora(const TLeitor& l, const std::string& tag);

// A code of a value list; a code not in the list reads as the first member.
template <class E>
E Codigo(const TLeitor& l, const std::string& tag) {
    bool ok = false;
    return LerCodigoReinf<E>(Texto(l, tag), ok);
}

// Text read as a whole 32-bit integer, as a status code is: empty gives 0, anything
// else that is not an integer throws EConvertError.
std::int32_t TextoParaInteiro(std::string_view texto);

// The id of a group: the `id` (or `Id`) attribute of its start tag, else the first `id`
// attribute anywhere in the group.
std::string IdDoGrupo(std::string_view grupo);

// Reads the repeated group `tag` at `nivel` (inside the group last extracted at
// nivel - 1) from the first until the first one missing: for each, a new item of `lista`
// is handed to `ler` while the group is the reader's current one.
template <class Lista, class Ler>
void LerRepetidos(TLeitor& l, int nivel, const std::string& tag, Lista& lista, Ler ler) {
    for (int i = 1; !l.ExtrairGrupo(nivel, tag, "", i).empty(); ++i) ler(lista.New());
}

// ideContri of the current group.
void LerIdeContri(const TLeitor& l, TideContrib& ide);
// The current group is an ideStatus: cdRetorno, descRetorno, then every regOcorrs at
// level nivelOcorrs.
void LerIdeStatus(TLeitor& l, int nivelOcorrs, TideStatus& status);

// Header of a consolidated return, whose root group was just extracted at level 1: Id,
// ideEvento (2), ideContri (2), ideRecRetorno (2) / ideStatus (3) / regOcorrs (4).
void LerCabecalhoConsolidado(TLeitor& l, std::string& id, TIdeEvento1& ideEvento,
                             TideContrib& ideContri, TideStatus& ideStatus);

// The answer form of receipt queries and of errors, a bare Reinf found at level 1:
// ideStatus (2) with its regOcorrs (3), then one receipt item per evento (3) of
// retornoEventos (2). `extras` reads the fields that only some returns have.
template <class Lista, class Extras>
void LerRespostaReinf(TLeitor& l, TideStatus& ideStatus, Lista& lista, Extras extras) {
    if (!l.ExtrairGrupo(2, "ideStatus").empty()) LerIdeStatus(l, 3, ideStatus);
    if (l.ExtrairGrupo(2, "retornoEventos").empty()) return;
    LerRepetidos(l, 3, "evento", lista, [&](auto& i) {
        i.Id = IdDoGrupo(l.Grupo);
        i.iniValid = Texto(l, "iniValid");
        i.fimValid = Texto(l, "fimValid");
        i.dtHoraRecebimento = Texto(l, "dtHoraRecebimento");
        i.nrProtocolo = Texto(l, "nrProtocolo");
        i.nrRecibo = Texto(l, "nrRecibo");
        i.situacaoEvento = Texto(l, "situacaoEvento");
        i.aplicacaoRecepcao = Texto(l, "aplicacaoRecepcao");
        extras(i);
    });
}

}  // namespace retorno

}  // namespace nv
