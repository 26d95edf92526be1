/*
 * Builds the user guide as one plain text, section by section, and finds the section headings
 * again by scanning that text. study_help_guide picks one of two builders by language code; each
 * builder appends nine sections through section and ends with a closing line of its own.
 * study_help_headings takes apart what section put together, so both depend on the same layout of
 * rules, and a change to one needs the matching change in the other. The text is composed anew on
 * each call of study_help_guide.
 */
#include "eklo_study/ui/study_help_texts.h"

namespace eklo::study {

namespace {

// Serves both as the separator that section writes and as the mark that study_help_headings
// compares against, so its length or character can change here without touching either. A body
// line made of exactly these 60 characters would count as a rule too, so section bodies have to
// keep clear of it.
const QString RULE = QString(60, QChar(0x2550));

QString section(const QString &heading, const QString &body) {
    return RULE + QLatin1Char('\n') + heading + QLatin1Char('\n') + RULE + QStringLiteral("\n\n") + body +
           QStringLiteral("\n\n");
}

// Adjacent string pieces are joined by the compiler with nothing between them, so a piece that
// breaks off inside a sentence carries the space at its end, as "learning " does before "modes".
// Dropping it would run two words together. The emoji stand directly in the literals, which needs
// the source to be read as UTF-8.
QString english_guide() {
    QString g;
    // The guide's title is a section like the others, so it comes back as the first entry of
    // study_help_headings, ahead of the real topics.
    g += section(QStringLiteral("🎓 EKLO STUDY GAMES - USER GUIDE"),
                 QStringLiteral("Learn professional Go games move by move."));
    g += section(QStringLiteral("📖 OVERVIEW"),
                 QStringLiteral("Eklo Study Games is a tool for studying professional Go games in several learning "
                                "modes. It uses spaced repetition and active recall: you guess each next move "
                                "yourself, and the games come back at growing intervals until you know them."));
    // Entries 1 to 3 correspond to the game_mode values full_study, guess_next_move and
    // sequential_memorization in the settings table; 4 and 5 have no value there. The example in
    // entry 2 uses the defaults of GamesWindowSettings, 5, 1 and 3: attempt 2 gets 5, attempt 3
    // gets 5 - 1 = 4, and after three misses the move is placed. If those defaults change, the
    // example no longer matches them.
    g += section(QStringLiteral("🎮 GAME MODES"),
                 QStringLiteral(
                     "1. Full Study\n"
                     "   Two boards: the static diagram window, laid out like a book page, and the replay board.\n"
                     "   Guess the next move by clicking the diagram board. You have several attempts; after failed\n"
                     "   attempts a hint square shows where the move is. Use the navigation buttons to review.\n\n"
                     "2. Guess Next Move\n"
                     "   One board. Hints grow more precise with every wrong attempt, and after N wrong attempts the\n"
                     "   move is placed for you. Settings: initial hint size (1-19), reduce per attempt (0-5) and\n"
                     "   auto-place after (1-10 attempts).\n"
                     "   Example: initial hint 5, reduce 1, auto-place 3. Attempt 1: no hint; attempt 2: a region of\n"
                     "   5; attempt 3: a region of 4; instead of a fourth attempt the move is placed.\n\n"
                     "3. Sequential Memorization\n"
                     "   Memorize N moves, the board clears, then reproduce them in order and go on to the next\n"
                     "   chunk. Move numbers can be hidden to make it harder.\n\n"
                     "4. Spaced Repetition\n"
                     "   M games per session times N repetitions; the classic series is five games by five\n"
                     "   repetitions. A session can be interrupted and resumed at any move. Hints are set per\n"
                     "   repetition, for example a ladder over five repetitions: 7, 5, 3, 1, no hint. Games come\n"
                     "   in sequential or random order, and the progress is kept in the database.\n\n"
                     "5. Study Joseki\n"
                     "   The joseki mode of the application: the joseki tree with letter labels for the\n"
                     "   continuations, study and guess modes, the corner quadrants, transpositions and frequencies\n"
                     "   from professional games. Open it from the main menu (the Joseki card). Tip: play each\n"
                     "   variation through several times, then guess it from every corner."));
    g += section(QStringLiteral("📚 GAME MANAGEMENT"),
                 QStringLiteral("Filter the list by player, event or game id; sort it by a column, with the Desc box "
                                "for descending order; the Clear button empties the filter.\nImport one SGF file or "
                                "every SGF file of a folder from the File menu."));
    g += section(QStringLiteral("⚙️ SETTINGS"),
                 QStringLiteral("Board sizes (400-1200 pixels, kept automatically when you resize); diagram mode "
                                "and moves per diagram (10-100); hint settings (hint size 1-19, attempts 1-10); the "
                                "guess-next-move settings (initial hint 1-19, reduce 0-5, auto-place 1-10); the "
                                "sequential settings (chunk size 1-50, hidden move numbers)."));
    g += section(QStringLiteral("📊 STATISTICS"),
                 QStringLiteral("The statistics show the games studied, the moves attempted, your accuracy, the "
                                "study time and a daily breakdown."));
    g += section(QStringLiteral("💡 TIPS AND BEST PRACTICES"),
                 QStringLiteral("1. Begin with Full Study to get to know a game.\n"
                                "2. Use Guess Next Move for focused practice.\n"
                                "3. Use Sequential Memorization for openings and joseki, with small chunks.\n"
                                "4. Use Spaced Repetition for mastery: one session a day.\n"
                                "5. Check the statistics and adjust the settings."));
    // In each pair the first key belongs to the first meaning: Right is next, Left is previous.
    // Reordering one half of a line without the other would swap the keys for the reader.
    g += section(QStringLiteral("⌨️ KEYBOARD SHORTCUTS"),
                 QStringLiteral("Space - pause and resume\nRight / Left - next and previous move in replay\n"
                                "Escape - finish the session\nHome / End - start and end\n"
                                "Page Up / Page Down - back and forward ten moves"));
    // Each line is a symptom, a colon and its remedies. The advice to allow more than one attempt
    // follows from the example in mode 2, where the first hint appears only at attempt 2.
    g += section(QStringLiteral("🔧 TROUBLESHOOTING"),
                 QStringLiteral("A game does not start: select a game, check that its SGF is valid, reload the "
                                "list.\nBoards too small or too large: change the sizes in the settings dialog.\n"
                                "Hints do not show: set a hint size above 0, allow more than one attempt, check the "
                                "reduction settings.\nA session is not saved: check the file permissions, the disk "
                                "space and the log."));
    // Appended without section, so it has no heading and study_help_headings does not report it.
    g += QStringLiteral("For more, see the documentation or ask support. Good luck with your studies!");
    return g;
}

// Shares no text or structure with english_guide, so a section added, removed or moved there has
// to be changed here by hand at the same place. Otherwise the heading lists of the two languages
// stop matching entry by entry.
QString ukrainian_guide() {
    QString g;
    g += section(QStringLiteral("🎓 EKLO STUDY GAMES - ПОСІБНИК КОРИСТУВАЧА"),
                 QStringLiteral("Вивчайте професійні партії го хід за ходом."));
    g += section(QStringLiteral("📖 ОГЛЯД"),
                 QStringLiteral("Eklo Study Games - інструмент для вивчення професійних партій го в кількох режимах "
                                "навчання. Він використовує інтервальне повторення та активне пригадування: ви самі "
                                "вгадуєте кожен наступний хід, а партії повертаються з дедалі більшими "
                                "інтервалами, доки ви їх не запам'ятаєте."));
    // The worked numbers have to agree with the English text: 5, 1 and 3 for the guessing example,
    // and 7, 5, 3, 1 and no hint for the five repetitions, one step for each.
    g += section(
        QStringLiteral("🎮 РЕЖИМИ"),
        QStringLiteral("1. Повне вивчення\n"
                       "   Дві дошки: вікно статичної діаграми, як сторінка книги, і дошка відтворення.\n"
                       "   Вгадуйте наступний хід, клацаючи на дошці діаграми. Є кілька спроб; після невдалих спроб\n"
                       "   квадрат-підказка показує, де хід. Кнопки навігації - для перегляду.\n\n"
                       "2. Вгадай наступний хід\n"
                       "   Одна дошка. Підказки точнішають з кожною помилкою, а після N невдалих спроб хід ставиться\n"
                       "   сам. Налаштування: початковий розмір підказки (1-19), зменшення за спробу (0-5) і\n"
                       "   автопостановка після (1-10 спроб).\n"
                       "   Приклад: підказка 5, зменшення 1, автопостановка 3. Спроба 1: без підказки; спроба 2:\n"
                       "   область 5; спроба 3: область 4; замість четвертої спроби хід ставиться.\n\n"
                       "3. Послідовне запам'ятовування\n"
                       "   Запам'ятайте N ходів, дошка очищується, відтворіть їх по порядку і переходьте до\n"
                       "   наступної частини. Номери ходів можна приховати.\n\n"
                       "4. Інтервальне повторення\n"
                       "   M партій за сесію на N повторень; класична серія - п'ять партій на п'ять повторень.\n"
                       "   Сесію можна перервати й продовжити з будь-якого ходу. Підказки задаються для кожного\n"
                       "   повторення, наприклад драбина на п'ять повторень: 7, 5, 3, 1, без підказки. Партії йдуть\n"
                       "   послідовно або випадково, а поступ зберігається в базі даних.\n\n"
                       "5. Вивчення джосекі\n"
                       "   Режим джосекі програми: дерево джосекі з літерами продовжень, режими вивчення та\n"
                       "   вгадування, кутові квадранти, транспозиції та частоти з професійних партій. Відкрийте\n"
                       "   його з головного меню (картка Джосекі). Порада: пройдіть кожен варіант кілька разів, потім\n"
                       "   вгадуйте його з кожного кута."));
    // Desc and Clear are quoted as control names and left untranslated, while the File menu is
    // named in Ukrainian. If the labels of those two controls are ever translated, this text has
    // to follow.
    g += section(QStringLiteral("📚 КЕРУВАННЯ ПАРТІЯМИ"),
                 QStringLiteral("Фільтруйте список за гравцем, турніром або номером партії; сортуйте за стовпцем, "
                                "прапорець Desc - за спаданням; кнопка Clear очищує фільтр.\nІмпортуйте один файл SGF "
                                "або всі файли SGF теки з меню Файл."));
    g += section(QStringLiteral("⚙️ НАЛАШТУВАННЯ"),
                 QStringLiteral("Розміри дошок (400-1200 пікселів, зберігаються автоматично); режим діаграм і "
                                "ходів на діаграму (10-100); підказки (розмір 1-19, спроби 1-10); налаштування "
                                "вгадування (підказка 1-19, зменшення 0-5, автопостановка 1-10); послідовний режим "
                                "(частина 1-50, приховані номери)."));
    g += section(QStringLiteral("📊 СТАТИСТИКА"),
                 QStringLiteral("Статистика показує вивчені партії, спроби ходів, точність, час навчання і розбивку "
                                "по днях."));
    g += section(QStringLiteral("💡 ПОРАДИ"),
                 QStringLiteral("1. Почніть з повного вивчення, щоб познайомитися з партією.\n"
                                "2. Вгадуйте наступний хід для зосередженої практики.\n"
                                "3. Послідовне запам'ятовування - для фусекі та джосекі, малими частинами.\n"
                                "4. Інтервальне повторення - для майстерності: одна сесія на день.\n"
                                "5. Перевіряйте статистику й налаштовуйте параметри."));
    g += section(QStringLiteral("⌨️ КЛАВІАТУРА"),
                 QStringLiteral("Пробіл - пауза і продовження\nВправо / Вліво - наступний і попередній хід\n"
                                "Escape - завершити сесію\nHome / End - початок і кінець\n"
                                "Page Up / Page Down - на десять ходів назад і вперед"));
    g += section(QStringLiteral("🔧 ВИРІШЕННЯ ПРОБЛЕМ"),
                 QStringLiteral("Партія не запускається: виберіть партію, перевірте SGF, оновіть список.\nДошки "
                                "замалі чи завеликі: змініть розміри в налаштуваннях.\nПідказки не з'являються: "
                                "розмір підказки більше 0, більше однієї спроби, перевірте зменшення.\nСесія не "
                                "зберігається: перевірте права доступу, місце на диску і журнал."));
    g += QStringLiteral("Більше - у документації та в службі підтримки. Успіхів у навчанні!");
    return g;
}

} // namespace

// The comparison is exact and case-sensitive: "uk" gives the Ukrainian guide, while "en", an empty
// code, "UK" or "uk_UA" all give the English one. An unknown language therefore still yields a
// full guide.
QString study_help_guide(const QString &language) {
    return language == QLatin1String("uk") ? ukrainian_guide() : english_guide();
}

// Relies on nothing but the rules, so it works for both languages without knowing their titles.
// Text without rules gives an empty list, and so does an empty guide, which splits into one empty
// line and never enters the loop.
QStringList study_help_headings(const QString &guide) {
    QStringList headings;
    const QStringList lines = guide.split(QLatin1Char('\n'));
    // A line counts as a heading when both its neighbours are rules; the loop bounds keep i - 1
    // and i + 1 inside the list. The blank line after a section's second rule has a rule only
    // before it, and the blank line that closes a section has one only after it, so neither is
    // taken.
    for (int i = 1; i + 1 < lines.size(); ++i)
        if (lines[i - 1] == RULE && lines[i + 1] == RULE) headings.append(lines[i]);
    return headings;
}

} // namespace eklo::study
