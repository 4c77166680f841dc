PROGRAM AnsiBlink;
{ Blinking text through ANSI attribute 5. }
BEGIN
  WriteLn(#27'[5mThis text blinks.'#27'[0m');
END.