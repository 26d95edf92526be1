#pragma once
// Diagram recognition by a vision-language model over an OpenAI-style chat-completions service
// (OpenRouter, or the NVIDIA model service): the crop goes as an image part, the answer is a JSON
// object of stones, numbered moves, marks and labels, which becomes SGF.
//
// Board points in answers: `x` a column letter A..T without I, `y` a row number from the bottom.
#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace eklo::recognition {

inline const QString OPENROUTER_BASE_URL = QStringLiteral("https://openrouter.ai/api/v1");
inline const QString NVIDIA_BASE_URL = QStringLiteral("https://integrate.api.nvidia.com/v1");
inline const QString OPENROUTER_DEFAULT_MODEL = QStringLiteral("google/gemini-2.5-flash");
inline const QString OPENROUTER_KEY_ENV = QStringLiteral("OPENROUTER_API_KEY");
inline const QString NVIDIA_KEY_ENV = QStringLiteral("NVIDIA_API_KEY");

struct DiagramData {
    int board_size = 19;
    QJsonArray stones; // {x, y, color "B"/"W"}
    QJsonArray moves;  // {x, y, number, color}
    QJsonArray marks;  // {x, y, type "triangle"/"square"/"circle"/"cross"}
    QJsonArray labels; // {x, y, text}
    QJsonObject to_json() const;
    // RuntimeError "LLM returned no diagram object" for an answer that is not an object.
    static DiagramData from_json(const QJsonValue &value);
};

// The JSON object of a model's answer: the text itself, the inside of a ``` fence, or the first
// {...} in it. RuntimeError "Model answer is not a JSON object: ..." otherwise.
QJsonObject parse_model_json(const QString &answer);

class DiagramRecognizer {
public:
    // An empty model takes the service's default; an empty base address OpenRouter. The key is read
    // from the environment when a request is made: NVIDIA_API_KEY for the NVIDIA service,
    // OPENROUTER_API_KEY otherwise.
    explicit DiagramRecognizer(QString model = {}, QString base_url = {});
    virtual ~DiagramRecognizer() = default;

    QString model;
    QString base_url;
    double timeout = 120; // seconds for a whole call, its retries and their waits included
    int max_retries = 3;  // for 429 and 5xx answers, with back-off
    double backoff_seconds = 1.0;

    QString key_variable() const;

    // The whole diagram. RuntimeError for a missing key (before any request), an answer that is not
    // JSON, or a refused request ("Recognition service answered 401: ..."); TimeoutError when the
    // service does not answer within `timeout`.
    DiagramData analyze_diagram(const QString &image_path, int board_size = 19,
                                const QVariantMap &recognition_profile = {},
                                const QString &diagram_role = QStringLiteral("position"));
    // Numbers and letters on a grid whose set-up stones are known: {`labels`: [{text, x, y}]} in
    // grid cells (x, y 1-based from the top-left).
    QJsonObject analyze_variation_labels(const QString &image_path, QSize grid_size, const QJsonArray &static_stones,
                                         const QVariantMap &recognition_profile = {}, QSize image_size = {},
                                         const QString &label_focus = QStringLiteral("all"));
    // SGF of the data: set-up stones, the numbered moves in order, marks and labels on the root.
    QString to_sgf(const DiagramData &data, const QVariantMap &game_info = {}) const;

protected:
    // One request: the prompt with the image; the model's answer text.
    virtual QString complete(const QString &prompt, const QString &image_path);
};

// A column letter (A..T without I, any case) as a 1-based column; 0 for anything else.
int column_of_letter(const QString &letter);

} // namespace eklo::recognition
