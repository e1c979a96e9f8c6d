/*
 * Keeps the list of pending lots in a JSON file whose name is derived from the settings file. A
 * change goes through Gravar or Remover, which hold the lock file while they read the whole list
 * with Ler, alter it in memory and hand it back to Escrever, which replaces the whole file. Ler
 * and DoBanco take no lock, and Escrever counts on its caller holding it. ParaJson and DeJson
 * translate one lot each way and must agree on key names and on what a missing key means.
 * MesmoLote decides which stored entry a lot replaces or removes.
 */
#include "workflow/LotesPendentes.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>

#include <algorithm>
#include <filesystem>

#include "frame/ArquivoAtomico.h"
#include "xml/Valor.h"

namespace nv {

namespace {

// Written as "versao"; Ler does not look at it when it loads the list.
constexpr int kVersaoArquivo = 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }
// A missing key, or a value that is not a JSON string, comes back as empty text.
std::string S(const QJsonValue& v) { return v.toString().toStdString(); }

// Optional texts and totals are left out when empty; DeJson reads a missing key as empty, so the
// lot comes back the same.
QJsonObject ParaJson(const TLotePendente& l) {
    QJsonArray eventos;
    for (const TEventoEnviado& e : l.Eventos) {
        QJsonObject o{{"id", Q(e.Id)}, {"registro", Q(e.Registro)}, {"chave", Q(e.Chave)},
                      {"seq", Q(e.Seq)}};
        if (!e.ReciboExcluido.empty()) o.insert("reciboExcluido", Q(e.ReciboExcluido));
        if (!e.Situacao.empty()) o.insert("situacao", Q(e.Situacao));
        if (!e.Recibo.empty()) o.insert("recibo", Q(e.Recibo));
        if (!e.TotaisERP.empty()) {
            QJsonObject totais;
            for (const auto& [nome, valor] : e.TotaisERP) totais.insert(Q(nome), Q(valor));
            o.insert("totaisERP", totais);
        }
        if (!e.Retorno.empty()) o.insert("retorno", Q(e.Retorno));
        eventos.append(o);
    }
    // Both flags are written even when false: DeJson takes a missing "aguardaResultado" as true,
    // so leaving out a false one would turn it around on the next read.
    QJsonObject o{{"protocolo", Q(l.Protocolo)},
                  {"banco", Q(l.Banco)},
                  {"empresa", Q(l.Empresa)},
                  {"data", Q(l.Data)},
                  {"hora", Q(l.Hora)},
                  {"registroPendente", l.RegistroPendente},
                  {"aguardaResultado", l.AguardaResultado},
                  {"eventos", eventos}};
    if (!l.Motivo.empty()) o.insert("motivo", Q(l.Motivo));
    return o;
}

TLotePendente DeJson(const QJsonObject& o) {
    TLotePendente l;
    l.Protocolo = S(o.value("protocolo"));
    l.Banco = S(o.value("banco"));
    l.Empresa = S(o.value("empresa"));
    l.Data = S(o.value("data"));
    l.Hora = S(o.value("hora"));
    l.RegistroPendente = o.value("registroPendente").toBool();
    l.Motivo = S(o.value("motivo"));
    // Files written before the key existed held consulted lots only.
    l.AguardaResultado = o.value("aguardaResultado").toBool(true);
    for (const QJsonValue& v : o.value("eventos").toArray()) {
        const QJsonObject e = v.toObject();
        // Filled by position, so the order here must follow the fields of TEventoEnviado; the {}
        // holds the place of TotaisERP, filled just below.
        TEventoEnviado ev{S(e.value("id")),       S(e.value("registro")),
                          S(e.value("chave")),    S(e.value("seq")),
                          S(e.value("reciboExcluido")), S(e.value("situacao")),
                          S(e.value("recibo")),   {},
                          S(e.value("retorno"))};
        const QJsonObject totais = e.value("totaisERP").toObject();
        for (auto i = totais.begin(); i != totais.end(); ++i)
            ev.TotaisERP[i.key().toStdString()] = S(i.value());
        l.Eventos.push_back(std::move(ev));
    }
    return l;
}

// The window and the command line may update the list at the same time: each change
// reads, changes and writes it under a lock file beside it.
class TTrava {
  public:
    // The lock file is created beside the list, so the folder has to exist first. An error
    // creating it is not reported here: tryLock then fails and raises. The wait is at most 10
    // seconds, and a lock older than 30 seconds counts as stale and can be taken over.
    explicit TTrava(const std::string& arquivo) : FTrava(Q(arquivo + ".lock")) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(arquivo).parent_path(), ec);
        FTrava.setStaleLockTime(30000);
        if (!FTrava.tryLock(10000))
            throw ENvException("O arquivo de lotes pendentes " + arquivo +
                               " está em uso por outro processo.");
    }

  private:
    // Releases the lock when destroyed, so the lock lasts as long as the TTrava, also when an
    // exception leaves the method.
    QLockFile FTrava;
};

}  // namespace

// The first event's Id is compared too because a lot may be stored without a protocol, and two
// such lots of one database would otherwise be taken for the same. A lot without events matches
// only another without events.
bool MesmoLote(const TLotePendente& a, const TLotePendente& b) {
    if (a.Protocolo != b.Protocolo || a.Banco != b.Banco) return false;
    if (a.Eventos.empty() || b.Eventos.empty()) return a.Eventos.empty() == b.Eventos.empty();
    return a.Eventos.front().Id == b.Eventos.front().Id;
}

// In the same folder: "config.ini" gives "config-lotes.json".
std::string ArquivoLotesPendentes(const std::string& arquivoConfiguracoes) {
    std::filesystem::path p(arquivoConfiguracoes);
    p.replace_filename(p.stem().string() + "-lotes.json");
    return p.string();
}

// "config-lotes.json" has the stem "config-lotes"; without the suffix it gives
// "config-retornos.json". A stem without that suffix, or made of it alone, is kept whole.
std::string ArquivoRetornosGuardados(const std::string& arquivoLotesPendentes) {
    std::filesystem::path p(arquivoLotesPendentes);
    std::string nome = p.stem().string();
    const std::string sufixo = "-lotes";
    if (nome.size() > sufixo.size() && nome.compare(nome.size() - sufixo.size(), sufixo.size(), sufixo) == 0)
        nome.resize(nome.size() - sufixo.size());
    p.replace_filename(nome + "-retornos.json");
    return p.string();
}

// No file means an empty list, which is how Escrever leaves it; a file that cannot be opened or
// parsed raises instead, so that callers do not mistake it for empty.
std::vector<TLotePendente> TLotesPendentes::Ler() const {
    QFile f(Q(FArquivo));
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly))
        throw ENvException("Não foi possível ler o arquivo de lotes pendentes " + FArquivo + ": " +
                           f.errorString().toStdString());
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isObject() ||
        !doc.object().value("lotes").isArray())
        throw ENvException("O arquivo de lotes pendentes " + FArquivo +
                           " está ilegível: " +
                           (erro.error != QJsonParseError::NoError ? erro.errorString().toStdString()
                                                                   : std::string("formato inesperado")));
    std::vector<TLotePendente> lotes;
    for (const QJsonValue& v : doc.object().value("lotes").toArray()) {
        TLotePendente l = DeJson(v.toObject());
        // An entry to consult without a protocol cannot be consulted: it is not a lot.
        if (!l.Protocolo.empty() || (!l.AguardaResultado && !l.Eventos.empty()))
            lotes.push_back(std::move(l));
    }
    return lotes;
}

std::vector<TLotePendente> TLotesPendentes::DoBanco(const std::string& banco) const {
    std::vector<TLotePendente> r;
    for (TLotePendente& l : Ler())
        if (l.Banco == banco) r.push_back(std::move(l));
    return r;
}

void TLotesPendentes::Escrever(const std::vector<TLotePendente>& lotes) const {
    // An empty list is stored as no file at all. Removing a file that is already absent is not an
    // error.
    if (lotes.empty()) {
        std::error_code ec;
        std::filesystem::remove(FArquivo, ec);
        if (ec)
            throw ENvException("Não foi possível atualizar o arquivo de lotes pendentes " +
                               FArquivo + ": " + ec.message());
        return;
    }
    QJsonArray lista;
    for (const TLotePendente& l : lotes) lista.append(ParaJson(l));
    const QJsonDocument doc(QJsonObject{{"versao", kVersaoArquivo}, {"lotes", lista}});
    GravarArquivoAtomico(FArquivo, doc.toJson(QJsonDocument::Indented).toStdString());
}

// Returns an empty text normally, or a notice for the user when an unreadable list was set aside
// and a new one started with this lot alone.
std::string TLotesPendentes::Gravar(const TLotePendente& lote) {
    const TTrava trava(FArquivo);
    std::vector<TLotePendente> lotes;
    std::string aviso;
    try {
        lotes = Ler();
    } catch (const ENvException& e) {
        // Never overwrite what cannot be read: it may hold protocols of earlier sends.
        const std::string aparte =
            FArquivo + ".ilegivel-" +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")).toStdString();
        std::error_code ec;
        std::filesystem::rename(FArquivo, aparte, ec);
        // Raises the reading error again, not the renaming one; the file stays where it was and
        // nothing is written.
        if (ec) throw;
        aviso = std::string(e.what()) + " Ele foi guardado como " + aparte + ".";
    }
    bool trocado = false;
    // A lot already listed is replaced in its place, so saving it again updates it without a
    // duplicate.
    for (TLotePendente& l : lotes) {
        if (MesmoLote(l, lote)) {
            l = lote;
            trocado = true;
        }
    }
    if (!trocado) lotes.push_back(lote);
    Escrever(lotes);
    return aviso;
}

void TLotesPendentes::Remover(const TLotePendente& lote) {
    const TTrava trava(FArquivo);
    // Unlike in Gravar, a reading error goes to the caller and the file is left untouched.
    std::vector<TLotePendente> lotes = Ler();
    const auto fim = std::remove_if(lotes.begin(), lotes.end(),
                                    [&](const TLotePendente& l) { return MesmoLote(l, lote); });
    if (fim == lotes.end()) return;
    lotes.erase(fim, lotes.end());
    Escrever(lotes);
}

}  // namespace nv
