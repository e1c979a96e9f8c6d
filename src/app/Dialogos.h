#pragma once
// Every message box, question and file or folder dialog of the program goes through
// these hooks, so that the widget tests can answer them without a modal loop.
#include <QString>
#include <functional>

class QWidget;

namespace nv::app {

class TDialogos {
  public:
    // Plain message box.
    static std::function<void(QWidget* dono, const QString& texto)> Mensagem;
    // The program's standard error box (errors raised by the component, the database).
    static std::function<void(QWidget* dono, const QString& texto)> Erro;
    // Question with Yes and No; true for Yes.
    static std::function<bool(QWidget* dono, const QString& texto)> Confirmar;
    // Input box; false when cancelled.
    static std::function<bool(QWidget* dono, const QString& titulo, const QString& rotulo,
                              QString& valor)>
        Entrada;
    // File to open; empty when cancelled. `filtro` in Qt's form ("A (*.a);;B (*)").
    static std::function<QString(QWidget* dono, const QString& titulo, const QString& pasta,
                                 const QString& filtro, const QString& extensao)>
        AbrirArquivo;
    // Folder, starting in `pasta`; empty when cancelled.
    static std::function<QString(QWidget* dono, const QString& pasta)> EscolherPasta;
    // The information beep.
    static std::function<void()> Bipe;

    // Back to the real dialogs.
    static void Restaurar();
};

}  // namespace nv::app
