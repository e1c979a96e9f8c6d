#pragma once
// The event container: one list per event kind, walked in one fixed order of kinds for
// generating, signing, validating, saving and for the lot; and the loading of events
// from a text of concatenated Reinf documents.
#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/EventosNaoPreenchidos.h"
#include "events/ReinfEvento.h"
#include "events/evtAqProd.h"
#include "events/evtAssocDespRec.h"
#include "events/evtAssocDespRep.h"
#include "events/evtBenefNId.h"
#include "events/evtCPRB.h"
#include "events/evtComProd.h"
#include "events/evtEspDesportivo.h"
#include "events/evtExclusao.h"
#include "events/evtFech.h"
#include "events/evtFechaEvPer.h"
#include "events/evtInfoContri.h"
#include "events/evtReabreEvPer.h"
#include "events/evtRetPF.h"
#include "events/evtRetPJ.h"
#include "events/evtRetRec.h"
#include "events/evtServPrest.h"
#include "events/evtServTom.h"
#include "events/evtTabLig.h"
#include "events/evtTabProcesso.h"
#include "frame/NvDFe.h"
#include "xml/ConversaoReinf.h"

namespace nv {

// Progress of a batch: events finished and the batch's size. Always called on the thread
// that runs the batch, whatever thread did the work.
using TProgressoEventos = std::function<void(int feitos, int total)>;

// What the container's walks need from a list, whatever its event class.
class TReinfCollectionBase {
  public:
    explicit TReinfCollectionBase(TNvDFe* componente) : FComponente(componente) {}
    virtual ~TReinfCollectionBase() = default;
    TReinfCollectionBase(const TReinfCollectionBase&) = delete;
    TReinfCollectionBase& operator=(const TReinfCollectionBase&) = delete;

    virtual TTipoEventoReinf TipoEvento() const = 0;
    virtual int Count() const = 0;
    virtual void Clear() = 0;
    // The event of item i.
    virtual TReinfEvento& Evento(int i) = 0;
    // Appends an item and returns its event.
    virtual TReinfEvento& NovoEvento() = 0;
    // Removes item i (the loader takes back an item whose document failed).
    virtual void Delete(int i) = 0;

    TNvDFe* Componente() const { return FComponente; }

  private:
    TNvDFe* FComponente;
};

// One item: its kind and the event it owns, created with the list's component.
template <class TEvento, TTipoEventoReinf Tipo>
class TReinfCollectionItem {
  public:
    explicit TReinfCollectionItem(TNvDFe* componente) : FEvento(componente) {}
    TReinfCollectionItem(const TReinfCollectionItem&) = delete;
    TReinfCollectionItem& operator=(const TReinfCollectionItem&) = delete;

    TTipoEventoReinf TipoEvento() const { return Tipo; }
    TEvento& Evento() { return FEvento; }
    const TEvento& Evento() const { return FEvento; }

  private:
    TEvento FEvento;
};

template <class TEvento, TTipoEventoReinf Tipo>
class TReinfCollection : public TReinfCollectionBase {
  public:
    using Item = TReinfCollectionItem<TEvento, Tipo>;
    using TReinfCollectionBase::TReinfCollectionBase;

    TTipoEventoReinf TipoEvento() const override { return Tipo; }
    int Count() const override { return static_cast<int>(FItens.size()); }
    void Clear() override { FItens.clear(); }

    Item& Items(int i) { return *FItens.at(static_cast<std::size_t>(i)); }
    const Item& Items(int i) const { return *FItens.at(static_cast<std::size_t>(i)); }
    Item& operator[](int i) { return Items(i); }
    Item& New() { return *FItens.emplace_back(std::make_unique<Item>(Componente())); }

    TEvento& Evento(int i) override { return Items(i).Evento(); }
    TEvento& NovoEvento() override { return New().Evento(); }
    void Delete(int i) override {
        Items(i);  // range check
        FItens.erase(FItens.begin() + i);
    }

  private:
    std::vector<std::unique_ptr<Item>> FItens;
};

using TR1000Collection = TReinfCollection<TevtInfoContri, TTipoEventoReinf::teR1000>;
using TR1050Collection = TReinfCollection<TevtTabLig, TTipoEventoReinf::teR1050>;
using TR1070Collection = TReinfCollection<TevtTabProcesso, TTipoEventoReinf::teR1070>;
using TR2010Collection = TReinfCollection<TevtServTom, TTipoEventoReinf::teR2010>;
using TR2020Collection = TReinfCollection<TevtServPrest, TTipoEventoReinf::teR2020>;
using TR2030Collection = TReinfCollection<r2030::TevtAssocDespRec, TTipoEventoReinf::teR2030>;
using TR2040Collection = TReinfCollection<r2040::TevtAssocDespRep, TTipoEventoReinf::teR2040>;
using TR2050Collection = TReinfCollection<r2050::TevtComProd, TTipoEventoReinf::teR2050>;
using TR2055Collection = TReinfCollection<r2055::TevtAqProd, TTipoEventoReinf::teR2055>;
using TR2060Collection = TReinfCollection<TevtCPRB, TTipoEventoReinf::teR2060>;
using TR2070Collection = TReinfCollection<TevtPgtosDivs, TTipoEventoReinf::teR2070>;
using TR2098Collection = TReinfCollection<TevtReabreEvPer, TTipoEventoReinf::teR2098>;
using TR2099Collection = TReinfCollection<TevtFechaEvPer, TTipoEventoReinf::teR2099>;
using TR3010Collection = TReinfCollection<r3010::TevtEspDesportivo, TTipoEventoReinf::teR3010>;
using TR4010Collection = TReinfCollection<r4010::TevtRetPF, TTipoEventoReinf::teR4010>;
using TR4020Collection = TReinfCollection<r4020::TevtRetPJ, TTipoEventoReinf::teR4020>;
using TR4040Collection = TReinfCollection<r4040::TevtBenefNId, TTipoEventoReinf::teR4040>;
using TR4080Collection = TReinfCollection<r4080::TevtRetRec, TTipoEventoReinf::teR4080>;
using TR4099Collection = TReinfCollection<TevtFech, TTipoEventoReinf::teR4099>;
using TR9000Collection = TReinfCollection<TevtExclusao, TTipoEventoReinf::teR9000>;

using TR1000CollectionItem = TR1000Collection::Item;
using TR1050CollectionItem = TR1050Collection::Item;
using TR1070CollectionItem = TR1070Collection::Item;
using TR2010CollectionItem = TR2010Collection::Item;
using TR2020CollectionItem = TR2020Collection::Item;
using TR2030CollectionItem = TR2030Collection::Item;
using TR2040CollectionItem = TR2040Collection::Item;
using TR2050CollectionItem = TR2050Collection::Item;
using TR2055CollectionItem = TR2055Collection::Item;
using TR2060CollectionItem = TR2060Collection::Item;
using TR2070CollectionItem = TR2070Collection::Item;
using TR2098CollectionItem = TR2098Collection::Item;
using TR2099CollectionItem = TR2099Collection::Item;
using TR3010CollectionItem = TR3010Collection::Item;
using TR4010CollectionItem = TR4010Collection::Item;
using TR4020CollectionItem = TR4020Collection::Item;
using TR4040CollectionItem = TR4040Collection::Item;
using TR4080CollectionItem = TR4080Collection::Item;
using TR4099CollectionItem = TR4099Collection::Item;
using TR9000CollectionItem = TR9000Collection::Item;

// One file written by the last save.
struct TGeradosCollectionItem {
    TTipoEventoReinf TipoEvento{};
    std::string Caminho;   // without the ".xml" extension
    std::string IdEvento;  // the digits of the event Id
    // The event saved, its document in TextoXML (not copied: a batch of thousands would
    // be held twice); valid while the event is in its list (TEventos::Limpar clears both).
    const TReinfEvento* Evento = nullptr;
};

class TGeradosCollection {
  public:
    int Count() const { return static_cast<int>(FItens.size()); }
    TGeradosCollectionItem& Items(int i) { return *FItens.at(static_cast<std::size_t>(i)); }
    const TGeradosCollectionItem& Items(int i) const {
        return *FItens.at(static_cast<std::size_t>(i));
    }
    TGeradosCollectionItem& operator[](int i) { return Items(i); }
    TGeradosCollectionItem& New() {
        return *FItens.emplace_back(std::make_unique<TGeradosCollectionItem>());
    }
    void Clear() { FItens.clear(); }

  private:
    std::vector<std::unique_ptr<TGeradosCollectionItem>> FItens;
};

inline constexpr std::size_t kQuantidadeListasReinf = 20;

class TReinfEventos;

// The files of a batch, written while the batch is still being signed: a thread of its
// own takes each event as soon as it is done and writes its document into a nameless
// file (TGravacaoEmLote), so that the file system's work overlaps the signing of the
// next events. Concluir gives them their names after one flush. Dropped unconcluded (a
// batch that failed) it leaves nothing: the old files stay as they were.
class TGravacaoEventos {
  public:
    // The folder is PathSalvar, else the contributor's Reinf folder.
    explicit TGravacaoEventos(TReinfEventos& eventos);
    ~TGravacaoEventos();
    TGravacaoEventos(const TGravacaoEventos&) = delete;
    TGravacaoEventos& operator=(const TGravacaoEventos&) = delete;

    // Any thread: the event at `posicao` (container order) is complete; its file is
    // named after its Id, kind and `indice` within its list. The event must not change
    // until Concluir.
    void Entregar(std::size_t posicao, TTipoEventoReinf tipo, int indice,
                  const TReinfEvento& evento);
    // The caller's thread, once every event was delivered: a file that could not be
    // written is offered to the log ("Erro ao salvar."; one the log does not take over
    // ends the save there, nothing named), then the files get their names and each one
    // is recorded in `gerados`, in container order.
    void Concluir(TGeradosCollection* gerados);

  private:
    struct TEstado;
    std::unique_ptr<TEstado> F;
};

class TReinfEventos {
  public:
    // `componente` must be a Reinf component (its configuration a TConfiguracoesReinf).
    explicit TReinfEventos(TNvDFe* componente);
    ~TReinfEventos();
    TReinfEventos(const TReinfEventos&) = delete;
    TReinfEventos& operator=(const TReinfEventos&) = delete;

    TR1000Collection& R1000() { return FR1000; }
    TR1050Collection& R1050() { return FR1050; }
    TR1070Collection& R1070() { return FR1070; }
    TR2010Collection& R2010() { return FR2010; }
    TR2020Collection& R2020() { return FR2020; }
    TR2030Collection& R2030() { return FR2030; }
    TR2040Collection& R2040() { return FR2040; }
    TR2050Collection& R2050() { return FR2050; }
    TR2055Collection& R2055() { return FR2055; }
    TR2060Collection& R2060() { return FR2060; }
    TR2070Collection& R2070() { return FR2070; }
    TR2098Collection& R2098() { return FR2098; }
    TR2099Collection& R2099() { return FR2099; }
    TR3010Collection& R3010() { return FR3010; }
    TR4010Collection& R4010() { return FR4010; }
    TR4020Collection& R4020() { return FR4020; }
    TR4040Collection& R4040() { return FR4040; }
    TR4080Collection& R4080() { return FR4080; }
    TR4099Collection& R4099() { return FR4099; }
    TR9000Collection& R9000() { return FR9000; }

    // The lists in container order: R-1000, R-1050, R-1070, R-2010, R-2020, R-2030,
    // R-2040, R-2050, R-2055, R-2060, R-2070, R-2098, R-2099, R-3010, R-4010, R-4020,
    // R-4040, R-4080, R-4099, R-9000. The lot walks them the same way.
    const std::array<TReinfCollectionBase*, kQuantidadeListasReinf>& Listas() const {
        return FListas;
    }
    // The list of a kind; null for the kinds without one (the returns).
    TReinfCollectionBase* Lista(TTipoEventoReinf tipo) const;

    int Count() const;
    void Limpar();

    // Each walks the lists in container order; the first error raises and ends it.
    void GerarEventos();
    void AssinarEventos();
    void ValidarEventos();  // R-2070 is not validated
    // Generates, signs and validates every event (R-2070 is not validated) with the
    // same results as the three walks, but event by event (TReinfEvento::Processar). With
    // `trabalhadores` above one and a key that may be shared, that many threads share
    // the events, each with its own signing facade; the lists, their order and the Ids
    // are the same as with one. Every event is processed even when some fail; then the
    // error of the first failed event in container order raises, in the words one
    // thread would have used. With one thread the first error raises at once. A key
    // held by a token always signs from the calling thread alone.
    // With `gravacao`, each event is handed to it as soon as it is done.
    void Processar(int trabalhadores = 1, const TProgressoEventos& progresso = {},
                   TGravacaoEventos* gravacao = nullptr);
    // Writes every event's document to PathSalvar + Id digits + "-" + kind code + "-" +
    // index within its list + ".xml", and records each file written in `gerados`.
    void SalvarArquivos(TGeradosCollection* gerados = nullptr);

    // One Reinf document: an event document is appended to its kind's list (signed,
    // Id read back and validated when it comes unsigned); a return document (R-5001,
    // R-5011, R-9001, R-9005, R-9011, R-9015) appends nothing. A document in which no
    // event element is recognised is refused with ENvReinfException, and a document
    // that fails signing or validation leaves no item behind. True when the container
    // holds any event.
    bool CarregarXML(const std::string& xml);
    // Events in INI form are not read by this system: always false.
    bool CarregarIni(const std::string& ini);

    TNvDFe& Componente() const { return *FComponente; }

  private:
    TNvDFe* FComponente;
    TR1000Collection FR1000;
    TR1050Collection FR1050;
    TR1070Collection FR1070;
    TR2010Collection FR2010;
    TR2020Collection FR2020;
    TR2030Collection FR2030;
    TR2040Collection FR2040;
    TR2050Collection FR2050;
    TR2055Collection FR2055;
    TR2060Collection FR2060;
    TR2070Collection FR2070;
    TR2098Collection FR2098;
    TR2099Collection FR2099;
    TR3010Collection FR3010;
    TR4010Collection FR4010;
    TR4020Collection FR4020;
    TR4040Collection FR4040;
    TR4080Collection FR4080;
    TR4099Collection FR4099;
    TR9000Collection FR9000;
    std::array<TReinfCollectionBase*, kQuantidadeListasReinf> FListas;
};

class TEventos {
  public:
    explicit TEventos(TNvDFe* componente);
    ~TEventos();
    TEventos(const TEventos&) = delete;
    TEventos& operator=(const TEventos&) = delete;

    TReinfEventos& ReinfEventos() { return FReinfEventos; }
    TGeradosCollection& Gerados() { return FGerados; }

    // Clears every list and Gerados.
    void Limpar();
    void GerarEventos() { FReinfEventos.GerarEventos(); }
    void AssinarEventos() { FReinfEventos.AssinarEventos(); }
    void ValidarEventos() { FReinfEventos.ValidarEventos(); }
    // Generate, sign and validate (TReinfEventos::Processar), with the worker threads
    // that Geral.Trabalhadores asks for a batch of this size (TrabalhadoresDoLote).
    // With `gravacao` (saving on), each file is written while the next events are
    // signed; ConcluirGravacao then names them and fills Gerados.
    void Processar(TGravacaoEventos* gravacao = nullptr);
    void ConcluirGravacao(TGravacaoEventos& gravacao);
    // Called after each event of Processar.
    TProgressoEventos OnProgresso;
    // Clears Gerados, then saves every event.
    void SalvarArquivos();

    // Reads the file (UTF-8, or Windows-1252 when it is not valid UTF-8) and hands it to
    // CarregarTexto (`xml` true) or CarregarIni.
    bool CarregarArquivo(const std::string& caminho, bool xml = true);
    // Loads each Reinf document of the text, up to its "</Reinf>", saving all events
    // after each one; text after the last document is ignored. Before anything is
    // loaded the text is checked: no Reinf document at all, a last document cut short
    // and a document of no known kind are refused with ENvReinfException. Returns the
    // result of CarregarXML for the last document.
    bool CarregarTexto(const std::string& texto);
    bool CarregarIni(const std::string& ini);

  private:
    TReinfEventos FReinfEventos;
    TGeradosCollection FGerados;
};

}  // namespace nv
