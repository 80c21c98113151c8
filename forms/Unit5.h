// "Source Code": the source of the conversion and of the main window's click handlers.
#pragma once

#include "infoform.h"

class TForm5 : public TInfoForm {
  public:
    explicit TForm5(Desktop& desktop);
};

extern TForm5* Form5;
