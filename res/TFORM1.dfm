object Form1: TForm1
  Left = 469
  Top = 287
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'Orvane Skelmar'
  ClientHeight = 289
  ClientWidth = 460
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -15
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poDesktopCenter
  Scaled = False
  OnActivate = FormActivate
  OnCreate = FormCreate
  OnMouseMove = FormMouseMove
  PixelsPerInch = 96
  TextHeight = 16
  object Image1: TImage
    Left = 0
    Top = 0
    Width = 129
    Height = 129
    AutoSize = True
    OnMouseMove = Image1MouseMove
  end
  object Image2: TImage
    Left = 0
    Top = 138
    Width = 129
    Height = 40
    OnMouseMove = Image2MouseMove
    OnMouseDown = Image2MouseDown
    OnMouseUp = Image2MouseUp
  end
  object Image3: TImage
    Left = 0
    Top = 177
    Width = 129
    Height = 41
    OnMouseMove = Image3MouseMove
    OnMouseDown = Image3MouseDown
    OnMouseUp = Image3MouseUp
  end
  object Image4: TImage
    Left = 0
    Top = 217
    Width = 129
    Height = 40
    OnMouseMove = Image4MouseMove
    OnMouseDown = Image4MouseDown
    OnMouseUp = Image4MouseUp
  end
  object Image5: TImage
    Left = 0
    Top = 256
    Width = 129
    Height = 41
    OnMouseMove = Image5MouseMove
    OnMouseDown = Image5MouseDown
    OnMouseUp = Image5MouseUp
  end
  object Image6: TImage
    Left = 0
    Top = 295
    Width = 129
    Height = 41
    OnMouseMove = Image6MouseMove
    OnMouseDown = Image6MouseDown
    OnMouseUp = Image6MouseUp
  end
  object Image7: TImage
    Left = 0
    Top = 335
    Width = 129
    Height = 50
    OnMouseMove = Image7MouseMove
    OnMouseDown = Image7MouseDown
    OnMouseUp = Image7MouseUp
  end
  object Image8: TImage
    Left = 0
    Top = 384
    Width = 129
    Height = 33
    OnMouseMove = Image8MouseMove
    OnMouseDown = Image8MouseDown
    OnMouseUp = Image8MouseUp
  end
  object Image9: TImage
    Left = 0
    Top = 416
    Width = 129
    Height = 41
    OnMouseUp = Image9MouseUp
  end
  object Image10: TImage
    Left = 176
    Top = 24
    Width = 105
    Height = 105
    OnMouseMove = Image10MouseMove
    OnMouseDown = Image10MouseDown
    OnMouseUp = Image10MouseUp
  end
end
