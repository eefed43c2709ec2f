" Vim syntax file
" Language: the game server's script definition files (.dfn)
"
" Each line is read as the checker reads it: the comment starts at the first
" // of the line, wherever it stands; what is left, less its leading blanks
" (space, tab, vertical tab), is classified by its first character: [ a
" header, { a section start, } a section end, anything else an entry,
" key = value. The key names are the tag dictionary's, matched without regard
" to the case of a-z; the test suite checks the list against the dictionary.
if exists('b:current_syntax')
  finish
endif
let s:cpo_save = &cpo
set cpo&vim

syn case match

" Entries. An unknown key, then a key of the dictionary (defined later, so it
" wins where both match): trimmed when an = follows, the whole line otherwise.
syn match dfnKey "^[ \t\x0b]*\zs\%(//\)\@![^[{}= \t\x0b]\%(\%(//\)\@![^=]\)\{-}\ze[ \t\x0b\x0c\r]*\%(=\|//\|$\)" nextgroup=dfnAssign skipwhite
syn match dfnTag "^\%([ \t\x0b\x0c\r]*\%(\w\+[ \t\x0b\x0c\r]*=\)\@=\|[ \t\x0b]*\%(\w\+[ \t\x0b]*\%(//\|$\)\)\@=\)\zs\c\%(AC\|ADDMENUITEM\|ADVOBJ\|ALCHEMY\|AMMO\|AMMOFX\|AMOUNT\|ANATOMY\|ANIMALLORE\|ARCHERY\|ARMSLORE\|ATT\|BACKPACK\|BASERANGE\|BEGGING\|BLACKSMITHING\|BOWCRAFT\|BUSHIDO\|CAMPING\|CARPENTRY\|CARTOGRAPHY\|CARVE\|CHIVALRY\|COLD\|COLOR\|COLORLIST\|COLORMATCHHAIR\|COLOUR\|COLOURLIST\|COLOURMATCHHAIR\|COOKING\|CORPSE\|CREATOR\|CUSTOMINTTAG\|CUSTOMSTRINGTAG\|DAMAGE\|DECAY\|DEF\|DETECTINGHIDDEN\|DEX\|DEXADD\|DEXTERITY\|DIR\|DIRECTION\|DISABLED\|DISPELLABLE\|DOORFLAG\|DX\|DX2\|DYE\|DYEABLE\|DYEBEARD\|DYEHAIR\|ELEMENTRESIST\|EMOTECOLOR\|EMOTECOLOUR\|ENTICEMENT\|EQUIPITEM\|EVALUATINGINTEL\|FAME\|FENCING\|FISHING\|FLAG\|FLEEAT\|FLEEINGSPEED\|FOCUS\|FOOD\|FORENSICS\|FX1\|FX2\|FY1\|FY2\|FZ1\|GET\|GLOW\|GLOWBC\|GLOWTYPE\|GOLD\|GOOD\|HAIRCOLOR\|HAIRCOLOUR\|HEALING\|HEAT\|HERDING\|HIDAMAGE\|HIDING\|HP\|HPMAX\|ID\|IMBUING\|IN\|IN2\|INSCRIPTION\|INT\|INTADD\|INTELLIGENCE\|INTERVAL\|ITEMID\|ITEMLIST\|KARMA\|KILLBEARD\|KILLHAIR\|KILLPACK\|LAYER\|LIGHT\|LIGHTNING\|LOCKPICKING\|LODAMAGE\|LOOT\|LUMBERJACKING\|MACEFIGHTING\|MAGERY\|MAGICRESISTANCE\|MANA\|MANAMAX\|MAXHP\|MAXITEMS\|MAXRANGE\|MEDITATION\|MINING\|MORE\|MORE2\|MOREX\|MOREY\|MOREZ\|MOVABLE\|MUSICIANSHIP\|MYSTICISM\|NAME\|NAME2\|NAMELIST\|NECROMANCY\|NEWBIE\|NINJITSU\|NOTRAIN\|NPCAI\|NPCLIST\|NPCWANDER\|OFFSPELL\|PACKITEM\|PARRYING\|PEACEMAKING\|PILEABLE\|POISONDAMAGE\|POISONED\|POISONING\|POISONSTRENGTH\|POLY\|PRIV\|PROVOCATION\|RACE\|RAIN\|RANK\|REATTACKAT\|REMOVETRAPS\|RESISTCOLD\|RESISTFIRE\|RESISTLIGHTNING\|RESISTPOISON\|RESTOCK\|RSHOPITEM\|RUNNINGSPEED\|RUNS\|SAYCOLOR\|SAYCOLOUR\|SCRIPT\|SELLITEM\|SHOPITEM\|SHOPKEEPER\|SHOPLIST\|SKILL\|SKIN\|SKINLIST\|SK_MADE\|SNOOPING\|SNOW\|SPADELAY\|SPATTACK\|SPAWNOBJ\|SPAWNOBJLIST\|SPD\|SPEED\|SPELLWEAVING\|SPIRITSPEAK\|SPLIT\|SPLITCHANCE\|ST\|ST2\|STAMINA\|STAMINAMAX\|STEALING\|STEALTH\|STR\|STRADD\|STRENGTH\|SWORDSMANSHIP\|TACTICS\|TAILORING\|TAMEDHUNGER\|TAMING\|TASTEID\|THROWING\|TINKERING\|TITLE\|TOPEACE\|TOPROV\|TOTAME\|TRACKING\|TYPE\|VALUE\|VETERINARY\|VISIBLE\|WALKINGSPEED\|WEIGHT\|WEIGHTMAX\|WILLHUNGER\|WIPE\|WRESTLING\)\%([ \t\x0b\x0c\r]*=\|[ \t\x0b]*\%(//\|$\)\)\@=" nextgroup=dfnAssign skipwhite
syn match dfnAssign "^[ \t\x0b\x0c\r]*\zs=" nextgroup=dfnValue skipwhite
syn match dfnAssign contained "[ \t\x0b\x0c\r]*=" nextgroup=dfnValue skipwhite
syn match dfnValue contained "\%(\%(//\)\@!.\)\+" contains=dfnHex,dfnOctal,dfnDecimal
" Numbers as the value's number pair reads them: 0x or 0X hexadecimal, a
" leading 0 octal, else decimal, with an optional sign.
syn match dfnHex contained "[0-9A-Za-z_.]\@<![+-]\=0[xX]\x\+[0-9A-Za-z_.]\@!"
syn match dfnOctal contained "[0-9A-Za-z_.]\@<![+-]\=0\o\+[0-9A-Za-z_.]\@!"
syn match dfnDecimal contained "[0-9A-Za-z_.]\@<![+-]\=\%([1-9]\d*\|0\)[0-9A-Za-z_.]\@!"

" Header lines: the text between the first [ and the first ], trimmed; what
" follows the ] is ignored. A header line without ] before its comment is a
" fault.
syn match dfnHeaderError "^[ \t\x0b]*\zs\[\%(\%(//\)\@!.\)*"
syn match dfnHeader "^[ \t\x0b]*\zs\[\%(\%(//\)\@![^\]]\)*\]" contains=dfnHeaderText nextgroup=dfnIgnored
syn match dfnHeaderText contained "\[[ \t\x0b\x0c\r]*\zs[^\] \t\x0b\x0c\r][^\]]\{-}\ze[ \t\x0b\x0c\r]*\]"

" Section start and end lines; what follows the brace is ignored.
syn match dfnSectionStart "^[ \t\x0b]*\zs{" nextgroup=dfnIgnored
syn match dfnSectionEnd "^[ \t\x0b]*\zs}" nextgroup=dfnIgnored
syn match dfnIgnored contained "\%(\%(//\)\@!.\)\+"

syn keyword dfnTodo contained TODO FIXME XXX
syn match dfnComment "//.*$" contains=dfnTodo,@Spell

hi def link dfnComment Comment
hi def link dfnTodo Todo
hi def link dfnIgnored Comment
hi def link dfnHeader Delimiter
hi def link dfnHeaderText Title
hi def link dfnHeaderError Error
hi def link dfnSectionStart Delimiter
hi def link dfnSectionEnd Delimiter
hi def link dfnTag Keyword
hi def link dfnKey Identifier
hi def link dfnAssign Operator
hi def link dfnValue String
hi def link dfnHex Number
hi def link dfnOctal Number
hi def link dfnDecimal Number

let b:current_syntax = 'dfn'
let &cpo = s:cpo_save
unlet s:cpo_save
