#pragma once
// Reads values out of XML text without building a tree: a group is cut out of its
// parent's text by searching for its start and end tags, and typed fields and
// attributes are then read from the current group by plain text search.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "xml/TipoCampo.h"
#include "xml/Valor.h"

namespace nv {

class TLeitor {
  public:
    static constexpr int NivelMaximo = 10;

    // The whole document.
    std::string Arquivo;
    // The current group, from which fields and attributes are read. Set by ExtrairGrupo
    // or assigned directly by a caller that reads from a text of its own.
    std::string Grupo;
    // Decimal fields hold digits only, the decimals implied by the field type.
    bool FloatIsIntString = false;

    // Cuts the item-th group <tagInicio ...>...</tagFim> (tagFim defaults to tagInicio)
    // out of the group last extracted at nivel - 1 (level 0 is Arquivo). The result is
    // kept as the group of this level and in Grupo. Levels outside 1..10 and items
    // below 1 give an empty result.
    std::string ExtrairGrupo(int nivel, const std::string& tagInicio,
                             const std::string& tagFim = "", int item = 1);

    // Reads the field <tag>...</tag> of Grupo (tag names are case-insensitive): text and
    // digits as std::string, integers as int64_t, decimals as double, dates and times as
    // TDataHora. An absent field gives "" or 0 (the zero date for dates). With tagParada
    // the field counts only when it starts before <tagParada>.
    // Throws EConvertError for a malformed date or time and ENvException for a field
    // type that cannot be read.
    TValor LerCampo(TTipoCampoXML tipo, const std::string& tag,
                    const std::string& tagParada = "") const;

    // The value of an attribute of Grupo ("" when absent). The name may be given with
    // its "=" (for instance "id="). With tag, an attribute that first appears before
    // that tag is looked for again from the tag on.
    std::string LerAtributo(const std::string& atributo, const std::string& tag = "") const;

    // Index of the last occurrence of procurar in texto, npos when none (or when
    // procurar is empty).
    static std::size_t UltimaPosicao(std::string_view procurar, std::string_view texto);

  private:
    // Where the last walk over repeated groups stopped, so that reading items 1, 2, 3...
    // of a large parent one after the other does not rescan it from the start each time.
    struct TRetomada {
        std::uint64_t geracaoPai = 0;  // 0: nothing to resume
        std::string fim;
        int item = 0;
        std::size_t deslocamento = 0;
    };

    void GuardarNivel(int nivel, std::string_view texto);

    // Group last extracted at each level 1..10; index 0 stays unused because level 0 is
    // always Arquivo itself.
    std::array<std::string, NivelMaximo + 1> niveis_;
    // Changes whenever the level's text is replaced.
    std::array<std::uint64_t, NivelMaximo + 1> geracoes_{};
    std::uint64_t ultimaGeracao_ = 0;
    std::array<TRetomada, NivelMaximo + 1> retomadas_;
};

}  // namespace nv
