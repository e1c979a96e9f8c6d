#pragma once
// Every message box, question and file or folder dialog of the program goes through
// these hooks, so that the widget tests can answer them without a modal loop.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace nv::app {

class TDialogos {
  public:
    // Plain message box.
    static std::function<void(QWidget* dono, const QString& texto)> Mensagem;
    // The program's standard error box (errors raised by the component, the database).
    static std::function<void(QWidget* dono, const QString& texto)> Erro;
    // Warning box: something went wrong that the user must act on, while the work went on.
    static std::function<void(QWidget* dono, const QString& texto)> Aviso;
    // One item of a list; its index, or -1 when cancelled.
    static std::function<int(QWidget* dono, const QString& titulo, const QString& rotulo,
                             const QStringList& itens)>
        Escolher;
    // Question with Yes and No; true for Yes.
    static std::function<bool(QWidget* dono, const QString& texto)> Confirmar;
    // Question with OK and Cancel (information icon); true for OK.
    static std::function<bool(QWidget* dono, const QString& texto)> ConfirmarOk;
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
