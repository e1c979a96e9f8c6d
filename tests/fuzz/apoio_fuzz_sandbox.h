#pragma once
// The sandbox's request handling without HTTP and TLS, for the fuzz targets: a processor
// on a database of its own in the scratch folder, with a server key and certificate made
// at start (openssl) that is also the only trusted CA. Events of the input that come
// unsigned are signed with that key before the request is handled, so that a mutated lot
// around valid events reaches the service's rules and the database, not only the
// signature check. The processor starts afresh every so many inputs, so that its
// database stays small and a finding does not depend on a long history.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <memory>
#include <string>

#include "apoio_fuzz.h"
#include "sandbox/ProcessadorSandbox.h"

namespace nvfuzz {

class TSandboxFuzz {
  public:
    // comLote: every fresh database first receives one lot with an R-1000 of the
    // contributor (from the sandbox tests' event templates), accepted.
    explicit TSandboxFuzz(bool comLote = false) : FComLote(comLote) {
        const std::string chave = FPasta.Arquivo("servidor.key");
        const std::string cert = FPasta.Arquivo("servidor.pem");
        const std::string comando =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
            "'/C=BR/O=ICP-Brasil/CN=EMPRESA FUZZ LTDA:11222333000181' -keyout '" +
            chave + "' -out '" + cert + "' >/dev/null 2>&1";
        if (std::system(comando.c_str()) != 0) std::abort();
        FConfig.Certificado = cert;
        FConfig.Chave = chave;
        FConfig.CAs = {cert};
        FConfig.Schemas = NV_SCHEMAS_DIR;
        FConfig.Dados = FPasta.Arquivo("sandbox.sqlite");
        FAssinador = std::make_unique<nv::sandbox::TAssinadorRetorno>(cert, chave);
        FQuem.Contribuinte = {"1", "11222333"};
        FQuem.Documento = "11222333000181";
        Reiniciar();
    }

    // The processor for the next input.
    nv::sandbox::TProcessador& Processador() {
        if (++FUsos > 2000) Reiniciar();
        return *FProcessador;
    }
    const nv::sandbox::TChamador& Quem() const { return FQuem; }

    // The text with its first unsigned Reinf documents inside evento elements signed.
    std::string AssinarEventos(std::string texto) {
        std::size_t p = 0;
        for (int n = 0; n < 4; ++n) {
            const std::size_t evento = texto.find("<evento", p);
            if (evento == std::string::npos) break;
            const std::size_t ini = texto.find("<Reinf", evento);
            if (ini == std::string::npos) break;
            const std::size_t fim = texto.find("</Reinf>", ini);
            if (fim == std::string::npos) break;
            const std::size_t tamanho = fim + 8 - ini;
            p = fim + 8;
            const std::string documento = texto.substr(ini, tamanho);
            if (documento.find("Signature") != std::string::npos) continue;
            try {
                const std::string assinado = FAssinador->Assinar(documento);
                texto.replace(ini, tamanho, assinado);
                p = ini + assinado.size();
            } catch (const std::exception&) {
                // Not signable (not XML, no id): handed on as it is.
            }
        }
        return texto;
    }

  private:
    void Reiniciar() {
        FProcessador.reset();
        std::error_code ec;
        for (const char* sufixo : {"", "-journal", "-wal", "-shm"})
            std::filesystem::remove(FConfig.Dados + sufixo, ec);
        FProcessador = std::make_unique<nv::sandbox::TProcessador>(FConfig);
        // A fixed clock: the same input gets the same protocol and receipts.
        FProcessador->Agora = [] { return std::int64_t(1760000000000); };
        FUsos = 0;
        if (FComLote) {
            std::ifstream f(std::string(NV_SOURCE_DIR) + "/tests/sandbox/data/evtInfoContri.xml");
            std::stringstream conteudo;
            conteudo << f.rdbuf();
            std::string evento = conteudo.str();
            evento.erase(0, evento.find("<Reinf"));
            const std::size_t assinatura = evento.find("<Signature");
            if (assinatura != std::string::npos)
                evento.erase(assinatura, evento.find("</Reinf>") - assinatura);
            const std::string id = "ID1112223330000002025101012000000001";
            for (auto [de, para] : {std::pair<std::string, std::string>{"@ID@", id},
                                    {"@NRINSC@", "11222333"}})
                for (std::size_t q; (q = evento.find(de)) != std::string::npos;)
                    evento.replace(q, de.size(), para);
            const std::string lote =
                "<Reinf xmlns=\"http://www.reinf.esocial.gov.br/schemas/"
                "envioLoteEventosAssincrono/v1_00_00\"><envioLoteEventos><ideContribuinte>"
                "<tpInsc>1</tpInsc><nrInsc>11222333</nrInsc></ideContribuinte><eventos>"
                "<evento Id=\"" + id + "\"> " + evento + "</evento></eventos>"
                "</envioLoteEventos></Reinf>";
            const auto r = FProcessador->ReceberLote2("application/xml", AssinarEventos(lote), FQuem);
            if (r.Corpo.find("<cdResposta>1</cdResposta>") == std::string::npos) std::abort();
        }
    }

    TPastaFuzz FPasta;
    nv::sandbox::TConfiguracao FConfig;
    std::unique_ptr<nv::sandbox::TAssinadorRetorno> FAssinador;
    std::unique_ptr<nv::sandbox::TProcessador> FProcessador;
    nv::sandbox::TChamador FQuem;
    int FUsos = 0;
    bool FComLote = false;
};

}  // namespace nvfuzz
