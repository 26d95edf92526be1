#pragma once
// The abbreviation and OCR dictionary window over the generator's regular text file.
namespace eklo::book {

class AutoReplaceDictionaryDialog;
namespace generator {
class WUDBookGeneratorWindow;
}

// Opened on the dictionary beside the viewer's settings file, with the OCR context of the text
// file chosen now (its language from the regular text's language choice) and an insert action
// that does nothing.
AutoReplaceDictionaryDialog *regular_dictionary(generator::WUDBookGeneratorWindow *owner);

} // namespace eklo::book
