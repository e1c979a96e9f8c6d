#include "events/ReinfEventos.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>

#include "frame/ArquivoAtomico.h"
#include "frame/ConfiguracoesReinf.h"
#include "frame/DFeXsLibXml2.h"
#include "xml/Leitor.h"

namespace nv {

namespace {

constexpr std::string_view kFimReinf = "</Reinf>";

std::string SoDigitos(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

bool Branco(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Aparado(std::string_view s) {
    while (!s.empty() && Branco(s.front())) s.remove_prefix(1);
    while (!s.empty() && Branco(s.back())) s.remove_suffix(1);
    return s;
}

TConfiguracoesReinf& ConfiguracoesReinf(TNvDFe* componente) {
    auto* cfg =
        componente ? dynamic_cast<TConfiguracoesReinf*>(&componente->Configuracoes()) : nullptr;
    if (!cfg) throw ENvReinfException("Parâmetro ANvReinf precisa ser do tipo TNvReinf.");
    return *cfg;
}

// Does the text hold the start tag of a Reinf document? Left over after the last
// "</Reinf>", that is a document cut short.
bool TemInicioDeDocumento(std::string_view texto) {
    constexpr std::string_view abre = "<Reinf";
    for (std::size_t p = texto.find(abre); p != std::string_view::npos;
         p = texto.find(abre, p + 1)) {
        const std::size_t depois = p + abre.size();
        if (depois == texto.size()) return true;
        const char c = texto[depois];
        if (Branco(c) || c == '>' || c == '/') return true;
    }
    return false;
}

bool UTF8Valido(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        unsigned minimo;
        unsigned cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1, minimo = 0x80, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, minimo = 0x800, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, minimo = 0x10000, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

void AnexarUTF8(std::string& r, unsigned cp) {
    if (cp < 0x80) {
        r += static_cast<char>(cp);
    } else if (cp < 0x800) {
        r += static_cast<char>(0xC0 | (cp >> 6));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        r += static_cast<char>(0xE0 | (cp >> 12));
        r += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252, the code page of files written by the older tools, to UTF-8. The five
// unassigned codes keep their C1 code points.
std::string Windows1252ParaUTF8(std::string_view s) {
    static constexpr unsigned short k80a9F[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string r;
    r.reserve(s.size() + s.size() / 8);
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F)
            AnexarUTF8(r, k80a9F[c - 0x80]);
        else
            AnexarUTF8(r, c);
    }
    return r;
}

std::string Aparar(std::string s) {
    return std::string(Aparado(s));
}

// A document taken from a file must be one well-formed Reinf document holding an event
// element this system knows, signed or not: a signed one is stored as it comes and would
// otherwise reach the lot, where one broken document spoils all the others. The parse
// reads nothing outside the text (no network, no external entity) and the text is UTF-8
// whatever it declares. `posicao` goes in front of the message.
void VerificarDocumento(const std::string& doc, const std::string& posicao) {
    IniciarLibXml2();
    std::string erro;
    std::string raiz;
    if (doc.size() > static_cast<std::size_t>(INT_MAX)) {
        erro = "documento grande demais";
    } else if (xmlParserCtxtPtr ctxt = xmlNewParserCtxt()) {
        xmlDocPtr xml =
            xmlCtxtReadMemory(ctxt, doc.data(), static_cast<int>(doc.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!xml) {
            const xmlError* e = xmlCtxtGetLastError(ctxt);
            erro = e && e->message ? Aparar(e->message) : "texto ilegível";
        } else {
            // Reinf documents never carry a DTD; one here only brings entities.
            if (xml->intSubset || xml->extSubset) erro = "declaração DOCTYPE não permitida";
            xmlNodePtr r = xmlDocGetRootElement(xml);
            raiz = r && r->name ? reinterpret_cast<const char*>(r->name) : "";
            xmlFreeDoc(xml);
        }
        xmlFreeParserCtxt(ctxt);
    } else {
        erro = "sem memória para ler o documento";
    }
    if (!erro.empty()) throw ENvReinfException(posicao + "Documento Reinf malformado: " + erro);
    if (raiz != "Reinf")
        throw ENvReinfException(posicao + "O documento não é um documento Reinf (elemento raiz " +
                                raiz + ").");
    bool reconhecido = false;
    TipoEventoPorXML(doc, reconhecido);
    // Taking it for R-1000 would sign a foreign document as an event.
    if (!reconhecido)
        throw ENvReinfException(posicao + "Nenhum evento Reinf reconhecido no documento.");
}

}  // namespace

// ---------------------------------------------------------------------------------
// TReinfEventos

TReinfEventos::TReinfEventos(TNvDFe* componente)
    : FComponente(componente),
      FR1000(componente),
      FR1050(componente),
      FR1070(componente),
      FR2010(componente),
      FR2020(componente),
      FR2030(componente),
      FR2040(componente),
      FR2050(componente),
      FR2055(componente),
      FR2060(componente),
      FR2070(componente),
      FR2098(componente),
      FR2099(componente),
      FR3010(componente),
      FR4010(componente),
      FR4020(componente),
      FR4040(componente),
      FR4080(componente),
      FR4099(componente),
      FR9000(componente),
      FListas{&FR1000, &FR1050, &FR1070, &FR2010, &FR2020, &FR2030, &FR2040,
              &FR2050, &FR2055, &FR2060, &FR2070, &FR2098, &FR2099, &FR3010,
              &FR4010, &FR4020, &FR4040, &FR4080, &FR4099, &FR9000} {
    ConfiguracoesReinf(componente);
}

TReinfEventos::~TReinfEventos() = default;

TReinfCollectionBase* TReinfEventos::Lista(TTipoEventoReinf tipo) const {
    for (TReinfCollectionBase* l : FListas)
        if (l->TipoEvento() == tipo) return l;
    return nullptr;
}

int TReinfEventos::Count() const {
    int n = 0;
    for (const TReinfCollectionBase* l : FListas) n += l->Count();
    return n;
}

void TReinfEventos::Limpar() {
    for (TReinfCollectionBase* l : FListas) l->Clear();
}

void TReinfEventos::GerarEventos() {
    for (TReinfCollectionBase* l : FListas)
        for (int i = 0; i < l->Count(); ++i) l->Evento(i).GerarDocumento();
}

void TReinfEventos::AssinarEventos() {
    for (TReinfCollectionBase* l : FListas) {
        const std::string elemento = TipoEventoElemento(l->TipoEvento());
        for (int i = 0; i < l->Count(); ++i) {
            TReinfEvento& e = l->Evento(i);
            e.DefinirXML(e.AssinarEvento(e.TextoXML, elemento));
        }
    }
}

void TReinfEventos::ValidarEventos() {
    for (TReinfCollectionBase* l : FListas) {
        if (l->TipoEvento() == TTipoEventoReinf::teR2070) continue;
        const TReinfSchema schema = TipoEventoSchema(l->TipoEvento());
        for (int i = 0; i < l->Count(); ++i) l->Evento(i).ValidarEvento(schema);
    }
}

void TReinfEventos::Processar(int trabalhadores, const TProgressoEventos& progresso,
                              TGravacaoEventos* gravacao) {
    struct TItem {
        TReinfEvento* Evento;
        bool Validar;
        TTipoEventoReinf Tipo;
        int Indice;
    };
    std::vector<TItem> itens;
    itens.reserve(static_cast<std::size_t>(Count()));
    for (TReinfCollectionBase* l : FListas) {
        const bool validar = l->TipoEvento() != TTipoEventoReinf::teR2070;
        for (int i = 0; i < l->Count(); ++i)
            itens.push_back({&l->Evento(i), validar, l->TipoEvento(), i});
    }
    const int total = static_cast<int>(itens.size());
    auto avisar = [&](int feitos) {
        if (progresso) progresso(feitos, total);
    };
    auto entregar = [&](int i) {
        const TItem& item = itens[static_cast<std::size_t>(i)];
        if (gravacao)
            gravacao->Entregar(static_cast<std::size_t>(i), item.Tipo, item.Indice, *item.Evento);
    };

    // One signing facade per thread, each with its own copy of the key; none when the
    // key cannot be shared.
    std::vector<std::unique_ptr<TDFeSSL>> assinadores;
    trabalhadores = std::min(trabalhadores, total);
    for (int t = 0; t < trabalhadores && trabalhadores > 1; ++t) {
        std::unique_ptr<TDFeSSL> ssl = FComponente->SSL().CriarAssinadorParalelo();
        if (!ssl) {
            assinadores.clear();
            break;
        }
        assinadores.push_back(std::move(ssl));
    }

    if (assinadores.size() < 2) {
        for (int i = 0; i < total; ++i) {
            itens[static_cast<std::size_t>(i)].Evento->Processar(
                itens[static_cast<std::size_t>(i)].Validar);
            entregar(i);
            avisar(i + 1);
        }
        return;
    }

    std::vector<std::exception_ptr> erros(itens.size());
    std::atomic<int> proximo{0};
    std::mutex trava;
    std::condition_variable andou;
    std::atomic<int> feitos{0};
    auto trabalhar = [&](TDFeSSL* ssl) {
        for (;;) {
            const int i = proximo.fetch_add(1);
            if (i >= total) return;
            TItem& item = itens[static_cast<std::size_t>(i)];
            item.Evento->UsarAssinador(ssl);
            try {
                item.Evento->Processar(item.Validar);
                entregar(i);
            } catch (...) {
                erros[static_cast<std::size_t>(i)] = std::current_exception();
            }
            item.Evento->UsarAssinador(nullptr);
            // The reporting thread looks at the count on its own a few dozen times a
            // second; waking it per event would take a core from the signers.
            if (feitos.fetch_add(1) + 1 == total) {
                std::lock_guard t(trava);
                andou.notify_one();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(assinadores.size());
    // Whatever happens here (a progress handler that raises to stop the batch), no
    // thread outlives the events it works on: the rest is skipped and all are joined.
    struct TJuntar {
        std::vector<std::thread>& threads;
        std::atomic<int>& proximo;
        int total;
        ~TJuntar() {
            proximo.store(total);
            for (std::thread& th : threads)
                if (th.joinable()) th.join();
        }
    } juntar{threads, proximo, total};
    for (auto& ssl : assinadores) threads.emplace_back(trabalhar, ssl.get());

    // Progress is reported from here, the caller's thread (the window's, for one).
    int avisados = 0;
    while (avisados < total) {
        int agora;
        {
            std::unique_lock t(trava);
            andou.wait_for(t, std::chrono::milliseconds(30), [&] { return feitos == total; });
            agora = feitos;
        }
        while (avisados < agora) avisar(++avisados);
    }
    for (std::thread& th : threads) th.join();
    for (const std::exception_ptr& e : erros)
        if (e) std::rethrow_exception(e);
}

struct TGravacaoEventos::TEstado {
    struct TArquivo {
        TTipoEventoReinf Tipo{};
        std::string Caminho;  // without ".xml"
        std::string Id;
        const TReinfEvento* Evento = nullptr;
        std::exception_ptr Erro;
        bool Entregue = false;
    };
    struct TPedido {
        std::size_t Posicao;
        TTipoEventoReinf Tipo;
        int Indice;
        const TReinfEvento* Evento;
    };

    TNvDFe& Componente;
    std::string Pasta;
    TGravacaoEmLote Lote;
    std::vector<TArquivo> Arquivos;  // by position in container order
    std::mutex Trava;
    std::condition_variable Mudou;
    std::vector<TPedido> Fila;
    // Set by Concluir: every event is done, the batch will be kept.
    bool TodosEntregues = false;
    std::atomic<bool> Parar{false};
    std::thread Escritor;
    // Files written since the last early flush (the writer's own).
    static constexpr std::size_t kDescarregarACada = 1000;
    std::size_t EscritosSemDescarga = 0;

    explicit TEstado(TNvDFe& componente) : Componente(componente) {}

    void Escrever(const TPedido& p) {
        TArquivo& a = Arquivos[p.Posicao];
        a.Tipo = p.Tipo;
        a.Evento = p.Evento;
        a.Id = SoDigitos(p.Evento->Id);
        a.Caminho = Pasta + a.Id + "-" + TipoEventoCodigo(p.Tipo) + "-" + std::to_string(p.Indice);
        try {
            Lote.Adicionar(a.Caminho + ".xml", TNvDFe::TextoArquivo(p.Evento->TextoXML + "\r\n"));
        } catch (...) {
            a.Erro = std::current_exception();
        }
        a.Entregue = true;
    }

    // While the batch is still being signed, files are written only as long as they can
    // stay nameless (the open-file budget of the batch): a fuller batch would have to
    // name some, and a batch that then fails must leave nothing behind. The rest are
    // written once every event is done.
    void Trabalhar() {
        std::unique_lock t(Trava);
        for (;;) {
            Mudou.wait(t, [&] {
                return Parar || (TodosEntregues && Fila.empty()) ||
                       (!Fila.empty() && (TodosEntregues || Lote.Pendentes() + 1 < Lote.Limite()));
            });
            if (Parar || Fila.empty()) return;
            const bool todos = TodosEntregues;
            std::vector<TPedido> vez;
            vez.swap(Fila);
            t.unlock();
            std::size_t i = 0;
            for (; i < vez.size() && !Parar; ++i) {
                if (!todos && Lote.Pendentes() + 1 >= Lote.Limite()) break;
                Escrever(vez[i]);
                // While the signing goes on, the files written so far go to disk now and
                // then: the disk's work overlaps the signing instead of all waiting for
                // the end of the batch.
                if (!todos && ++EscritosSemDescarga >= kDescarregarACada) {
                    Lote.Adiantar();
                    EscritosSemDescarga = 0;
                }
            }
            t.lock();
            // What the budget held back goes back to the front of the queue.
            Fila.insert(Fila.begin(), vez.begin() + static_cast<std::ptrdiff_t>(i), vez.end());
        }
    }
};

TGravacaoEventos::TGravacaoEventos(TReinfEventos& eventos)
    : F(std::make_unique<TEstado>(eventos.Componente())) {
    TConfiguracoesReinf& cfg = ConfiguracoesReinf(&eventos.Componente());
    F->Pasta = cfg.Arquivos().PathSalvar();
    if (Aparado(F->Pasta).empty()) {
        F->Pasta = cfg.Arquivos().PastaReinf(cfg.Geral().IdContribuinte);
        if (F->Pasta.empty() || F->Pasta.back() != '/') F->Pasta += '/';
    }
    F->Arquivos.resize(static_cast<std::size_t>(eventos.Count()));
    F->Escritor = std::thread([this] { F->Trabalhar(); });
}

TGravacaoEventos::~TGravacaoEventos() {
    {
        std::lock_guard t(F->Trava);
        F->Parar = true;
    }
    F->Mudou.notify_one();
    if (F->Escritor.joinable()) F->Escritor.join();
}

void TGravacaoEventos::Entregar(std::size_t posicao, TTipoEventoReinf tipo, int indice,
                                const TReinfEvento& evento) {
    // The writer is woken for a few dozen files at a time: waking a thread costs a good
    // part of what writing one small file does.
    constexpr std::size_t kPorVez = 32;
    bool acordar;
    {
        std::lock_guard t(F->Trava);
        F->Fila.push_back({posicao, tipo, indice, &evento});
        acordar = F->Fila.size() >= kPorVez;
    }
    if (acordar) F->Mudou.notify_one();
}

void TGravacaoEventos::Concluir(TGeradosCollection* gerados) {
    {
        std::lock_guard t(F->Trava);
        F->TodosEntregues = true;
    }
    F->Mudou.notify_one();
    if (F->Escritor.joinable()) F->Escritor.join();

    std::vector<const TEstado::TArquivo*> gravados;
    gravados.reserve(F->Arquivos.size());
    for (const TEstado::TArquivo& a : F->Arquivos) {
        if (!a.Entregue) continue;
        if (a.Erro) {
            try {
                std::rethrow_exception(a.Erro);
            } catch (const std::exception& e) {
                // Raises unless the log handler takes the error over: the file is left out.
                F->Componente.GerarException("Erro ao salvar.", &e);
            }
            continue;
        }
        gravados.push_back(&a);
    }
    try {
        F->Lote.Concluir();
    } catch (const std::exception& e) {
        F->Componente.GerarException("Erro ao salvar.", &e);
        return;
    }
    if (!gerados) return;
    for (const TEstado::TArquivo* a : gravados) {
        TGeradosCollectionItem& item = gerados->New();
        item.TipoEvento = a->Tipo;
        item.Caminho = a->Caminho;
        item.Evento = a->Evento;
        item.IdEvento = a->Id;
    }
}

void TReinfEventos::SalvarArquivos(TGeradosCollection* gerados) {
    TGravacaoEventos gravacao(*this);
    std::size_t posicao = 0;
    for (TReinfCollectionBase* l : FListas)
        for (int i = 0; i < l->Count(); ++i)
            gravacao.Entregar(posicao++, l->TipoEvento(), i, l->Evento(i));
    gravacao.Concluir(gerados);
}

bool TReinfEventos::CarregarXML(const std::string& xml) {
    VerificarDocumento(xml, "");
    bool reconhecido = false;
    const TTipoEventoReinf tipo = TipoEventoPorXML(xml, reconhecido);

    if (TReinfCollectionBase* lista = Lista(tipo)) {
        TReinfEvento& evento = lista->NovoEvento();
        try {
            evento.DefinirXML(xml);
            // A document that comes signed is only stored; its Id still names its file.
            if (evento.Id.empty()) {
                TLeitor leitor;
                leitor.Grupo = evento.TextoXML;
                evento.Id = leitor.LerAtributo("id=");
            }
        } catch (...) {
            lista->Delete(lista->Count() - 1);
            throw;
        }
    }
    return Count() > 0;
}

bool TReinfEventos::CarregarIni(const std::string& ini) {
    (void)ini;
    return false;
}

// ---------------------------------------------------------------------------------
// TEventos

TEventos::TEventos(TNvDFe* componente) : FReinfEventos(componente) {}

TEventos::~TEventos() = default;

void TEventos::Limpar() {
    FReinfEventos.Limpar();
    FGerados.Clear();
}

void TEventos::Processar(TGravacaoEventos* gravacao) {
    const int n = FReinfEventos.Count();
    FReinfEventos.Processar(
        ConfiguracoesReinf(&FReinfEventos.Componente()).Geral().TrabalhadoresDoLote(n), OnProgresso,
        gravacao);
}

void TEventos::ConcluirGravacao(TGravacaoEventos& gravacao) {
    FGerados.Clear();
    gravacao.Concluir(&FGerados);
}

void TEventos::SalvarArquivos() {
    FGerados.Clear();
    FReinfEventos.SalvarArquivos(&FGerados);
}

bool TEventos::CarregarArquivo(const std::string& caminho, bool xml) {
    std::error_code ec;
    if (std::filesystem::is_directory(caminho, ec))
        throw ENvDFeException("Não foi possível ler o arquivo " + caminho + ": é uma pasta");
    std::ifstream arquivo(caminho, std::ios::binary);
    if (!arquivo) {
        const int e = errno;
        throw ENvDFeException("Não foi possível ler o arquivo " + caminho + ": " +
                              std::strerror(e));
    }
    std::string texto((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    if (arquivo.bad()) throw ENvDFeException("Não foi possível ler o arquivo " + caminho);

    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (texto.compare(0, bom.size(), bom) == 0) texto.erase(0, bom.size());
    if (!UTF8Valido(texto)) texto = Windows1252ParaUTF8(texto);

    return xml ? CarregarTexto(texto) : CarregarIni(texto);
}

bool TEventos::CarregarTexto(const std::string& texto) {
    // Cut and check the whole text first, so that a bad document found further on
    // refuses the text before any of it is loaded or saved.
    std::vector<std::string_view> documentos;
    std::string_view resto = Aparado(texto);
    for (std::size_t p = resto.find(kFimReinf); p != std::string_view::npos;
         p = resto.find(kFimReinf)) {
        documentos.push_back(resto.substr(0, p + kFimReinf.size()));
        resto = Aparado(resto.substr(p + kFimReinf.size()));
    }
    if (TemInicioDeDocumento(resto))
        throw ENvReinfException(
            documentos.empty()
                ? "Documento Reinf incompleto: o texto termina antes de \"</Reinf>\"."
                : "O último documento Reinf do texto está incompleto: o texto termina antes "
                  "de \"</Reinf>\".");
    if (documentos.empty()) throw ENvReinfException("O texto não contém nenhum documento Reinf.");
    for (std::size_t i = 0; i < documentos.size(); ++i)
        VerificarDocumento(std::string(documentos[i]),
                           "Documento " + std::to_string(i + 1) + " do texto: ");

    bool resultado = false;
    for (std::string_view doc : documentos) {
        resultado = FReinfEventos.CarregarXML(std::string(doc));
        SalvarArquivos();
    }
    return resultado;
}

bool TEventos::CarregarIni(const std::string& ini) {
    return FReinfEventos.CarregarIni(ini);
}

}  // namespace nv
