// "Help on Lists and Matrices": how to carry lists and matrices across.
#pragma once

#include "infoform.h"

class TForm3 : public TInfoForm {
  public:
    explicit TForm3(Desktop& desktop);
};

extern TForm3* Form3;
