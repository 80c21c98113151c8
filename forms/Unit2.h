// "Help on Using this program": how to use the program.
#pragma once

#include "infoform.h"

class TForm2 : public TInfoForm {
  public:
    explicit TForm2(Desktop& desktop);
};

extern TForm2* Form2;
