#pragma once

#include "gui/shell/ListWindow.h"
#include "store/Records.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPushButton;

namespace qv::gui {

// "Category Assignment": asks for the category of one location being imported. It lists the
// categories (without the two special ones of the export), shows the best guess, and can add a
// category. Select hands back the highlighted category, "Use Best Guess" the best guess; closing
// the window hands back nothing.
class AskCategory final : public ListWindow {
    Q_OBJECT
public:
    static constexpr const char* ProcedureName = "AskCategory";
    static constexpr const char* ListFormatText =
        "123L(1)|M~Category~L(0)@s50@1020L(1)|M~Description~L(0)@s255@";

    using Answer = std::function<void(std::optional<std::string> category)>;

    AskCategory(ProgramContext& context, std::string bestGuess, const store::LocationsRecord& location);
    ~AskCategory() override;

    // Opens the dialog for `caller` (disabled meanwhile); `answer` is called once when it ends.
    static AskCategory* ask(ProgramContext& context, QWidget* caller, std::string bestGuess,
                            const store::LocationsRecord& location, Answer answer);

    bool start() override;
    QPushButton* useBestGuessButton() const { return m_useBestGuess; }

protected:
    void closing() override;

private:
    void setupControls(const store::LocationsRecord& location);
    void setupList();

    std::string m_bestGuess;
    QPushButton* m_useBestGuess = nullptr;
    bool m_tookBestGuess = false;
    std::optional<std::string> m_chosen;
    Answer m_answer;
};

} // namespace qv::gui
