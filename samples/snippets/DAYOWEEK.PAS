FUNCTION DayOfWeek(Y, M, D : Integer) : Integer;
{ Zeller's rule: 0 is Sunday. }
BEGIN
  IF M < 3 THEN BEGIN Inc(M, 12); Dec(Y); END;
  DayOfWeek := (D + (13 * (M + 1)) DIV 5 + Y + Y DIV 4 - Y DIV 100 + Y DIV 400 + 6) MOD 7;
END;