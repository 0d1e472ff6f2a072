    1 3 SiO2 MgO FeO 
    2 3 SiO2 MgO 
    3 3 SiO2 MgO FeO 
   04 3 SiO2 MgO FeO 
    5 3 SiO2 MgO FeO 
