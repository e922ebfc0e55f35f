#!/usr/bin/env python3
"""Writes loc/Orvane_fr.loc, Orvane's French localization file.

The French texts live here as plain text; the English reference texts are read
from the default table in src/model/messages.cpp and from the dialog templates and
menus of src/orvane.rc (with the files it includes), so the file always matches
the program's own texts. Edit a translation below, run this script, commit both.

    python3 tools/make_loc_fr.py            # writes loc/Orvane_fr.loc
    python3 tools/make_loc_fr.py --check    # fails when the file is not up to date

The file is UTF-16 little-endian with a byte-order mark (the accented letters
then survive whatever ANSI code page the user has), one row per line ending
with CR LF, cells separated by TAB. In a cell "&" is written "&amp;" and TAB,
CR, LF and NUL as "&#9;", "&#13;", "&#10;" and "&#0;". A message row holds the
message number, the French text and the English reference text. A window's
section, "#window <template>" ... "#end", holds its title, its static and button
controls by id ("-1" for a control without id) and, after "#menu", the items
of its menu by command id or, for a pop-up, by its parent's key, ">" and its
position. Texts that begin with "%" are set by the program and left out.

In every dialog and in every pop-up of a menu, in English and in French, each
"&" accelerator is unique (the tool refuses to write a file where it is not);
the texts a dialog's code puts on its controls count too (RUNTIME_TEXTS).

Texts are written as in C: "\\r\\n" and "\\n" are line breaks, to be kept where
the English text has them; placeholders (%s, %d, %x) keep their order.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SOURCE = os.path.join(ROOT, "src", "model", "messages.cpp")
RESOURCES = os.path.join(ROOT, "src", "orvane.rc")
# Where the resource compiler looks for included files.
INCLUDE_DIRS = [os.path.join(ROOT, "src"), os.path.join(ROOT, "src", "vorn")]
TARGET = os.path.join(ROOT, "loc", "Orvane_fr.loc")
# Resource scripts the build makes (the Event Log's message table, from
# src/model/eventMessages.mc): they hold no window of ours.
BUILT_RC = {"eventMessages.rc"}
COUNT = 251

# Messages that are not translated: the name suffixes stored in users' files
# and registry (64, 69, 114), the default lists of patterns, extensions,
# keywords and value names (95 to 99), and the default command and address
# (109, 116), and the default publisher names, which are the names in the
# publishers' certificates (189). Their rows copy the English text. The web
# search (67) asks the French site for French pages.
KEEP = {64, 69, 95, 96, 97, 98, 99, 109, 114, 116, 189}

# Keyboard accelerators ("&" + letter) of the review dialog's buttons are all
# different: &Réactiver/&Désactiver (one button), Recherche &Web, &Aide,
# E&xplorateur, R&egistre, &Services, &Tout sélectionner, &Confirmer,
# Su&pprimer, &Volatil.
FRENCH = {
    1: "Afficher cette fenêtre au démarrage",
    2: "Paramètre(s) de ligne de commande incorrect(s) : \"%s\"",
    3: "Problème système",
    4: "Une autre instance d'Orvane est déjà en cours d'exécution. Attendez qu'elle soit terminée "
       "avant de relancer Orvane.",
    5: "Impossible d'accéder au fichier exécutable",
    6: "Processus %s",
    7: "Processus %s <%s>",
    8: "Le chemin a été modifié : <%s>",
    9: "Le fichier a été modifié",
    10: "Un autre processus porte le même nom mais utilise un fichier exécutable différent : <%s>",
    11: "ouverture de session",
    12: "Clés personnalisées du registre",
    13: "Commande 'reset' : confirmez-vous la réinitialisation de l'instantané existant ?\n"
        "(choisissez 'Non' en cas de doute)",
    14: "*** avertissement : %s : %s",
    15: "Toutes les vérifications ont été effectuées. État=%x.",
    16: "Problème système (code %d)",
    17: "Les paramètres ont été modifiés en dehors d'Orvane. C'est très suspect. "
        "Veuillez consulter la documentation.",
    18: "Impossible d'obtenir le chemin du fichier exécutable",
    19: "Refusé par l'utilisateur",
    20: "Paramètre de configuration non valide",
    21: "Entrée du registre",
    22: "Nouvelle entrée : <%s>",
    23: "L'entrée a été modifiée : <%s>",
    24: "'%s' : confirmez-vous cette action ?\n(éléments sélectionnés : %d)",
    25: "Création de l'instantané",
    26: "Le fichier a été créé",
    27: "Le fichier a été modifié",
    28: "Le fichier ne peut pas être lu",
    29: "Le dossier a été créé",
    30: "Processus détecté pour la première fois",
    31: "Analyse rapide des fichiers",
    32: "Analyse approfondie des fichiers",
    33: "Processus en cours d'exécution",
    34: "Clés de démarrage du registre",
    35: "Clés des services du registre",
    36: "Autres clés du registre",
    37: "\"%s\" a été désactivé.",
    38: "\"%s\" a été supprimé.",
    39: "%d éléments sélectionnés.\r\n",
    40: "Aucun élément sélectionné.\r\n",
    41: "Application/éditeur",
    42: "Élément",
    43: "Description",
    44: "Zone",
    45: "Action de l'utilisateur : \"%s\" %s",
    46: "État",
    47: "-- Création de l'instantané de la zone : \"%s\"",
    48: "Entrées des fichiers .ini",
    49: "Dossiers de démarrage du menu Démarrer",
    50: "Autres fichiers",
    51: "Entrée de fichier ini %s-[%s]-%s",
    52: "Survolez un bouton pour en lire la description. Détails : menu Aide (F1).",
    53: "Les vérifications précédentes n'ont jamais été terminées",
    54: "Vérification de \"%s\"",
    # Said of a registry entry, an ini entry or a scheduled task: feminine.
    55: "créée",
    56: "L'utilisateur a quitté en fermant la fenêtre d'avertissement",
    57: "caché",
    58: "système",
    59: "désactivé",
    60: "Orvane - Examen du démarrage",
    61: "Avertissement d'Orvane",
    62: "Impossible de renommer %s",
    63: "Impossible de supprimer %s",
    65: "\"%s\" a été réactivé.",
    66: "&Réactiver",
    67: "https://www.google.fr/search?q=%s&hl=fr&lr=&ie=UTF-8&oe=UTF-8",
    68: "Veuillez entrer une valeur comprise entre %d et %d",
    70: "\r\nCet élément a été désactivé précédemment (et sans doute réactivé par ce même programme).\r\n"
        "Si vous choisissez 'Désactiver' maintenant, il sera désactivé automatiquement à l'avenir.",
    71: "vérification...",
    72: "Processus en cours d'exécution à l'ouverture de session",
    73: "\"Cet élément est normal. Ne plus me le signaler, sauf s'il change\" (ajout à l'instantané)",
    74: "Lire les conseils propres à un élément",
    75: "Sélectionner tous les éléments de la liste (une action peut porter sur plusieurs éléments)",
    76: "&Désactiver",
    77: "Ouvrir l'Explorateur",
    78: "Désactiver les éléments sélectionnés (réversible)",
    79: "Supprimer les éléments sélectionnés (irréversible)",
    80: "Pour remettre à zéro les compteurs d'instances de processus avant les prochaines "
        "vérifications à l'ouverture de session",
    81: "Rechercher le texte sélectionné sur Google",
    82: "Le contenu de ces fichiers change souvent, et c'est normal. Orvane signalera seulement leur création",
    83: "Le nombre d'instances en cours d'exécution à l'ouverture de session a changé : %d au lieu de %d",
    84: "Instances en cours d'exécution à l'ouverture de session : %d",
    85: "Début des vérifications d'ouverture de session dans %ds...",
    86: "Adresse transmise à votre navigateur pour l'action 'Recherche Web'. "
        "%s sera remplacé par le texte recherché",
    87: "Utile pour attendre que tous les processus de démarrage soient lancés "
        "ou que les processus temporaires soient terminés",
    88: "Cochez cette case pour afficher la jauge de progression pendant les vérifications "
        "à l'ouverture de session",
    89: "100=le plus rapide ; 1=le plus lent. Une vitesse plus lente permet à Orvane d'utiliser moins "
        "de ressources (processeur/disque dur) pendant qu'il travaille en arrière-plan",
    90: "\r\nActions disponibles pour cet élément : ",
    91: "\"Cet élément est volatil. Ne plus me le signaler, même s'il change\"",
    92: "\r\n** L'action 'Confirmer' n'est pas disponible car cet élément n'est jamais normal **",
    93: "Tâches planifiées",
    94: "Ces fichiers seront entièrement ignorés par Orvane",
    100: "Clés de registre personnalisées",
    101: "Dossiers et fichiers",
    102: "Tâche planifiée \"%s\"",
    103: "Nouvelle tâche planifiée : <%s>",
    104: "La tâche planifiée a été modifiée : <%s>",
    105: "; dossier de travail=%s",
    106: "Les paramètres de la tâche planifiée ont été modifiés : <%s>",
    107: "À propos de %s",
    108: "Gardez votre Windows propre",
    110: "%s - Options régionales",
    111: "Sélectionnez le fichier de langue",
    112: "Avertissement général",
    113: "Avertissements généraux",
    115: "Afficher le contenu",
    117: "Commande utilisée pour 'Afficher le contenu'. %s sera remplacé par le chemin du fichier",
    118: "L'utilisateur a interrompu les vérifications",
    119: "Réactiver les éléments sélectionnés",
    120: "Ouvrir l'Éditeur du Registre (regedit)",
    121: "Ouvrir le composant logiciel enfichable Services (services.msc)",
    # Followed by the shortcut's new target: keep the final blank.
    122: "Le raccourci lance maintenant ",
    123: "Dossier %s",
    124: "Fichier %s",
    125: "Raccourci %s (%s)",
    126: "\"%s\" a été désactivé (renommé).",
    127: "\"%s\" a été supprimé (envoyé à la Corbeille).",
    128: "\"%s\" a été réactivé (son nom initial a été rétabli).",
    129: "Orvane a détecté des éléments suspects. Cliquez sur l'icône de la zone de notification "
         "pour voir tous les détails.",
    130: "chemin impossible à obtenir",
    131: "ATTENTION : le processus va être arrêté brutalement. Ne faites cela que si vous soupçonnez "
         "fortement ce processus d'être un logiciel malveillant. N'oubliez pas que, dans ce cas, "
         "d'autres actions de nettoyage seront aussi nécessaires pour vous en débarrasser "
         "définitivement. Consultez l'aide pour plus de détails.\n\n"
         "Choisissez \"Oui\" pour arrêter le processus.",
    132: "Recherche &Web",
    133: "&Aide",
    134: "E&xplorateur",
    135: "R&egistre",
    136: "&Services",
    137: "&Tout sélectionner",
    138: "&Confirmer",
    139: "Su&pprimer",
    140: "&Volatil",
    141: "Échec de la commande :\n%s",
    142: "Impossible d'accéder à \"%s\". Des droits d'administrateur sont peut-être nécessaires.",
    143: "Le fichier a été supprimé",
    144: "Erreur de syntaxe dans \"%s\"\r\nVeuillez consulter l'aide pour plus de détails.",
    145: "Le dossier a été supprimé",
    146: "%d instance(s)",
    147: " (%d instances)",
    148: "&Annuler",
    149: "&OK",
    150: "Orvane version %s est exécuté pour la première fois. Un instantané de votre système va "
         "maintenant être créé. Cela peut prendre quelques minutes.",
    151: "Orvane a été mis à jour de la version %s vers la version %s. Votre instantané va maintenant "
         "être migré. Cela peut prendre quelques minutes.",
    152: "Mise à jour d'Orvane - %s : %s",
    153: "Windows exécutera de nouveau <%s> à la prochaine ouverture de session : la version %s de ce "
         "composant chez l'utilisateur est inférieure à celle de la machine, %s",
    154: "Raccourcis des bureaux, du menu Démarrer et de la barre des tâches",
    155: "Resta&urer",
    156: "Réécrire le texte que l'instantané garde pour les éléments sélectionnés, tel qu'il était confirmé",
    157: "\"%s\" a retrouvé son texte confirmé.",
    158: "\r\nCe fichier appartient à Windows : les mises à jour remplacent ces fichiers, et en renommer ou en supprimer un peut empêcher Windows de démarrer. Pour réparer les fichiers de Windows, lancez le vérificateur des fichiers système (sfc /scannow) en tant qu'administrateur.",
    159: "Le service \"%s\" a été désactivé (son type de démarrage était %d).",
    160: "Le service \"%s\" a été réactivé (type de démarrage %d).",
    161: "\"%s\" a été supprimée : l'inscription de la machine s'applique de nouveau.",
    162: "Aucune fenêtre ne peut être affichée (%s) : les résultats sont enregistrés et seront montrés par la prochaine exécution qui le pourra.",
    163: "Windows ferme la session : les décisions prises dans la revue sont enregistrées.",
    164: "%s ne peut pas aller dans la corbeille (lecteur réseau ou amovible, fichier trop grand, ou corbeille désactivée).\n\nLe supprimer définitivement ? Cette opération est irréversible.",
    165: "\"%s\" a été supprimé définitivement (la corbeille ne pouvait pas le prendre).",
    166: "%s ne peut pas reprendre son nom : un autre fichier porte maintenant ce nom (%s). Rien n'a été modifié.",
    167: "complète",
    168: "incomplète (les vérifications ont été annulées)",
    169: "Écrire chaque constat et un résumé de chaque exécution dans le journal des événements de "
         "Windows (journal Application, source \"Orvane\"), où les administrateurs peuvent les recueillir",
    170: "Exporter la liste",
    171: "Fichiers CSV, UTF-8 (*.csv)\tFichiers JSON (*.json)",
    172: "La console des services n'a pas pu être lancée :\r\n%s",
    173: "%s,%d (jeu de caractères %s)",
    174: "par défaut",
    175: "Signataire",
    176: "signé par %s",
    177: "non signé",
    178: "la signature n'est pas valide",
    179: "signataire inconnu",
    180: "Signataire de %s : %s",
    181: " (il était signé par %s, il l'est maintenant par %s)",
    182: " (il était signé par %s et ne l'est plus)",
    183: " (il était signé par %s ; sa signature n'est plus valide)",
    184: "Mise à jour signée par le même éditeur (%s) prise dans l'instantané : %s",
    185: "Accepter les &mises à jour signées par le même éditeur",
    186: "Un programme modifié dont l'ancienne et la nouvelle version sont signées par le même signataire, "
         "signatures vérifiées, est pris dans l'instantané sans question, et noté dans le journal. Jamais un "
         "programme qui a perdu sa signature ou changé de signataire",
    187: "Éditeurs de confiance :",
    188: "Éditeurs dont la revue de démarrage peut masquer les entrées vérifiées, séparés par des virgules. "
         "Les entrées lancées par rundll32, regsvr32, mshta, powershell, pwsh, cmd, wscript, cscript ou "
         "msiexec ne sont jamais masquées",
    190: "&Masquer les entrées des éditeurs de confiance",
    191: "Masque les entrées dont tous les programmes sont signés, signature vérifiée, par un éditeur de "
         "confiance des options ; jamais une entrée lancée par un interpréteur ou un chargeur",
    192: "La définition de la tâche planifiée a été modifiée : %s",
    193: "déclencheur ajouté : %s",
    194: "déclencheur supprimé : %s",
    195: "action ajoutée : %s",
    196: "action supprimée : %s",
    197: "s'exécute en tant que %s au lieu de %s",
    198: "type d'ouverture de session %s au lieu de %s",
    199: "désormais masquée",
    200: "n'est plus masquée",
    201: "niveau d'exécution élevé au plus haut",
    202: "niveau d'exécution abaissé au moindre privilège",
    203: "désormais activée",
    204: "désormais désactivée",
    205: "à l'ouverture de session de %s",
    206: "tout utilisateur",
    207: "au démarrage du système",
    208: "une fois à %s",
    209: "tous les %d jour(s) à partir de %s",
    210: "chaque semaine à partir de %s",
    211: "chaque mois à partir de %s",
    212: "sur l'événement %s",
    213: "quand l'ordinateur est inactif",
    214: "à l'enregistrement de la tâche",
    215: "à un changement de session",
    216: "déclencheur de type %d",
    217: " après %s",
    218: ", répété toutes les %s",
    219: " (déclencheur désactivé)",
    220: "l'utilisateur %s",
    221: "le groupe %s",
    222: "le compte qui l'a enregistrée",
    223: "Tâche présente seulement dans le cache des tâches du registre, que le Planificateur de tâches ne liste pas : \"%s\"",
    224: "Descripteur de sécurité supprimé : la tâche est masquée au Planificateur de tâches (\"%s\" n'a plus de valeur SD)",
    225: "%s mis à %s",
    226: "%s changé de %s à %s",
    227: "Type de démarrage changé de %s à %s",
    228: "Le fournisseur Winsock charge <%s>",
    229: "Le fournisseur Winsock charge maintenant <%s>",
    230: "surveillance de la fin silencieuse des processus",
    231: "vérificateur d'applications",
    232: "les AppInit_DLLs sont chargées",
    233: "les AppInit_DLLs ne sont pas chargées",
    234: "amorçage",
    235: "système",
    236: "automatique",
    237: "manuel",
    238: "désactivé",
    239: "supprimée ; elle valait %s",
    240: "L'entrée a été supprimée ; elle valait <%s>. ",
    241: "Windows ne prend plus cette bibliothèque dans le seul dossier système : un programme peut "
         "désormais charger un fichier du même nom depuis son propre dossier.",
    242: "Abonnements aux événements WMI",
    243: "Consommateur d'événements WMI \"%s\" (%s)",
    244: "Nouveau consommateur d'événements WMI : <%s>%s",
    245: "Le consommateur d'événements WMI a été modifié : <%s>%s",
    246: "; lancé par le filtre d'événements \"%s\" : %s",
    247: "; lié à aucun filtre d'événements",
    248: "Tâches BITS",
    249: "Tâche BITS \"%s\" de %s",
    250: "Nouvelle tâche BITS avec une commande à lancer : <%s>",
    251: "La commande de la tâche BITS a été modifiée : <%s>",
}

# The French texts of the windows, by template, then by English text (the
# same text in a window has one translation). A window's title is translated
# like its controls. Texts that a translation keeps as they are (a hint that
# names locales) map to themselves.
WINDOWS = {
    "wdlgGauge": {
        "Cancel": "Annuler",
    },
    "wdlgLocal": {
        "Font:": "Police :",
        "&Change...": "&Modifier...",
        "Localize file:": "Fichier de langue :",
        "&Select...": "&Sélectionner...",
        "MBCS locale:": "Locale MBCS :",
        "japanese/french/.../system": "japanese/french/.../system",
        "Close": "Fermer",
    },
    "tBlankDlg": {},
    # The review dialog: its buttons, caption and hint come from the messages.
    "dlgProblem": {
        "Information about selected items:": "Informations sur les éléments sélectionnés :",
        "&File": "&Fichier",
        "&Options...": "&Options...",
        "View &log file...": "Afficher le &journal...",
        "&Export list...": "&Exporter la liste...",
        "Export &selected rows...": "Exporter les lignes &sélectionnées...",
        "E&xit": "&Quitter",
        "&Help": "&Aide",
        "&Online help": "Aide en &ligne",
        "&About Orvane": "À &propos d'Orvane",
    },
    # The options dialog and its menu. "&Aide" and "&Annuler" would share
    # their letter here: Cancel takes "n".
    "dlgOptions": {
        "Orvane options": "Options d'Orvane",
        "Changes in these options will be active the next time Orvane runs.":
            "Les modifications de ces options prendront effet au prochain lancement d'Orvane.",
        "Checking &speed:": "Vitesse d'anal&yse :",
        "Monitor &deleted files": "Surveiller les fichiers &supprimés",
        "&Web search command:": "&Recherche Web :",
        "Show co&ntent command:": "Affic&her le contenu :",
        "&Volatile files:": "Fichiers vo&latils :",
        "&Ignored files:": "Fichiers &ignorés :",
        "&Logon time checks": "&Vérifications à l'ouverture de session",
        "Write to the Windows &Event Log": "Écrire dans le &journal des événements",
        "Checking s&peed:": "Vi&tesse d'analyse :",
        "Dela&y before running checks (in seconds):": "&Délai avant vérification (secondes) :",
        "Show progress &gauge": "Afficher la jauge de pro&gression",
        "&Reset process instance counters": "Réinitialiser les &compteurs d'instances",
        "&Help": "&Aide",
        "&Cancel": "A&nnuler",
        "&OK": "&OK",
        "&More options": "&Plus d'options",
        "&Custom Registry Keys...": "&Clés de registre personnalisées...",
        "&Directories and files...": "&Dossiers et fichiers...",
        "&Regional options...": "Options &régionales...",
        "Take in &updates signed by the same publisher": "Accepter les &mises à jour signées par le même éditeur",
    },
}

# Texts that a dialog's code puts on its own controls, by message number:
# they share the dialog's accelerators.
RUNTIME_TEXTS = {
    "tBlankDlg": [148, 149],  # the text editor's Cancel and OK
    # The review dialog's buttons, the toggle button in both of its states.
    "dlgProblem": [132, 133, 134, 135, 136, 137, 138, 76, 66, 139, 140, 155, 190],
}

HEADER_ROWS = [
    "Orvane - French / français. Place this file beside orvane.exe.",
    "Written by tools/make_loc_fr.py: change the texts there, not here.",
]

C_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "'": "'", "\\": "\\", "0": "\0"}
PLACEHOLDER = re.compile(r"%[-+ #0]*[0-9]*(?:\.[0-9]+)?[a-zA-Z%]")


def unescape_c(literal, where):
    out = []
    i = 0
    while i < len(literal):
        c = literal[i]
        if c == "\\":
            e = literal[i + 1]
            if e not in C_ESCAPES:
                sys.exit("%s: unexpected escape \\%s" % (where, e))
            out.append(C_ESCAPES[e])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_defaults():
    """The default texts of src/model/messages.cpp, by message number."""
    with open(SOURCE, encoding="ascii") as f:
        text = f.read()
    start = re.search(r"DEFAULT_MESSAGES\s*\[[^\]]*\]\s*=\s*\{", text)
    if not start:
        sys.exit("%s: the DEFAULT_MESSAGES table was not found" % SOURCE)
    end = text.index("\n};", start.end())
    body = text[start.end():end]
    token = re.compile(r'/\*\s*(\d+)\s*\*/|"((?:[^"\\\n]|\\.)*)"|(nullptr)|(,)|(\S)')
    texts = {}
    current = None
    for m in token.finditer(body):
        number, literal, null, comma, other = m.groups()
        if number is not None:
            current = int(number)
            if current in texts:
                sys.exit("%s: message %d appears twice" % (SOURCE, current))
        elif literal is not None:
            if current is None:
                sys.exit("%s: a text without its number" % SOURCE)
            where = "%s: message %d" % (SOURCE, current)
            texts[current] = texts.get(current, "") + unescape_c(literal, where)
        elif null is not None or comma is not None:
            pass
        else:
            sys.exit("%s: unexpected %r in the table" % (SOURCE, other))
    texts.pop(0, None)
    if sorted(texts) != list(range(1, COUNT + 1)):
        sys.exit("%s: expected the messages 1 to %d" % (SOURCE, COUNT))
    return texts


def translations(defaults):
    """The French text of every message, checked against the default."""
    missing = [n for n in range(1, COUNT + 1) if n not in FRENCH and n not in KEEP]
    extra = [n for n in FRENCH if n in KEEP or not 1 <= n <= COUNT]
    if missing or extra:
        sys.exit("translations missing for %s, unexpected for %s" % (missing, extra))
    result = {}
    for n in range(1, COUNT + 1):
        english = defaults[n]
        french = english if n in KEEP else FRENCH[n]
        problems = []
        if not french:
            problems.append("empty")
        if PLACEHOLDER.findall(french) != PLACEHOLDER.findall(english):
            problems.append("placeholders differ")
        for brk in ("\r", "\n"):
            if french.count(brk) != english.count(brk):
                problems.append("line breaks differ")
        if french.startswith("\r\n") != english.startswith("\r\n"):
            problems.append("leading line break differs")
        if french.endswith(" ") != english.endswith(" "):
            problems.append("final blank differs")
        # Latin-1 letters (the accented letters of French among them) convert
        # alike in the Western European ANSI code page and in the C run
        # time's default locale (in which the tests read this file).
        try:
            french.encode("latin-1")
        except UnicodeEncodeError:
            problems.append("characters outside Latin-1")
        if problems:
            sys.exit("message %d: %s" % (n, ", ".join(problems)))
        result[n] = french
    return result


# ---- The dialogs and menus of the resource script

RC_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "a": "\x08"}


def rc_string(literal):
    """The text of a resource-script string without its quotes."""
    out = []
    i = 0
    while i < len(literal):
        c = literal[i]
        if c == '"' and i + 1 < len(literal) and literal[i + 1] == '"':
            out.append('"')
            i += 2
        elif c == "\\" and i + 1 < len(literal):
            out.append(RC_ESCAPES.get(literal[i + 1], literal[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def strip_comments(text):
    out = []
    i = 0
    in_string = False
    while i < len(text):
        c = text[i]
        if in_string:
            out.append(c)
            if c == '"':
                if text[i + 1:i + 2] == '"':
                    out.append('"')
                    i += 1
                else:
                    in_string = False
            i += 1
        elif c == '"':
            in_string = True
            out.append(c)
            i += 1
        elif text.startswith("//", i):
            while i < len(text) and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = len(text) if end < 0 else end + 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def find_include(name, current_dir):
    for folder in [current_dir] + INCLUDE_DIRS:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return os.path.normpath(path)
    return None


def read_script(path, defines, seen):
    """The script's lines with its quoted .rc includes expanded; the #defines
    of every quoted include go into `defines`."""
    path = os.path.normpath(path)
    if path in seen:
        return []
    seen.add(path)
    with open(path, encoding="latin-1") as f:
        text = strip_comments(f.read())
    lines = []
    for line in text.splitlines():
        stripped = line.strip()
        include = re.match(r'#\s*include\s+"([^"]+)"', stripped)
        if include:
            found = find_include(include.group(1), os.path.dirname(path))
            if found is None and (include.group(1).endswith(".h") or include.group(1) in BUILT_RC):
                continue  # made by the build: no texts, no ids of dialogs
            if found is None:
                sys.exit("%s: cannot find %s" % (path, include.group(1)))
            included = read_script(found, defines, seen)
            if found.endswith(".rc"):
                lines.extend(included)
            continue
        define = re.match(r"#\s*define\s+(\w+)\s+(.+)$", stripped)
        if define:
            defines[define.group(1)] = define.group(2).strip()
            continue
        if stripped.startswith("#"):
            continue
        lines.append(line)
    return lines


def value_of(token, defines, where):
    token = token.strip()
    for _ in range(10):
        if token in defines:
            token = defines[token].strip()
    token = token.strip("()")
    try:
        return int(token, 0)
    except ValueError:
        sys.exit("%s: %r is not a number" % (where, token))


def split_arguments(text):
    """The comma-separated arguments of a statement; strings stay quoted."""
    args = []
    current = []
    in_string = False
    i = 0
    while i < len(text):
        c = text[i]
        if in_string:
            current.append(c)
            if c == '"':
                if text[i + 1:i + 2] == '"':
                    current.append('"')
                    i += 1
                else:
                    in_string = False
        elif c == '"':
            in_string = True
            current.append(c)
        elif c == ",":
            args.append("".join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    args.append("".join(current).strip())
    return args


def unquote(token, where):
    if len(token) < 2 or token[0] != '"' or token[-1] != '"':
        sys.exit("%s: expected a string, found %r" % (where, token))
    return rc_string(token[1:-1])


# Control statements whose first argument is a text; CONTROL names its class.
TEXT_CONTROLS = {"LTEXT": "static", "RTEXT": "static", "CTEXT": "static", "PUSHBUTTON": "button",
                 "DEFPUSHBUTTON": "button", "CHECKBOX": "button", "AUTOCHECKBOX": "button",
                 "RADIOBUTTON": "button", "AUTORADIOBUTTON": "button", "STATE3": "button",
                 "AUTO3STATE": "button", "GROUPBOX": "button", "PUSHBOX": "button"}
OTHER_CONTROLS = {"EDITTEXT", "COMBOBOX", "LISTBOX", "SCROLLBAR", "ICON"}


def statements(lines):
    """Lines joined where a statement goes on over the next line."""
    out = []
    for line in lines:
        stripped = line.strip()
        if not stripped:
            continue
        if out and (out[-1].endswith(",") or out[-1].endswith("|") or stripped.startswith("|")
                    or stripped.startswith(",")):
            out[-1] = out[-1] + " " + stripped
        else:
            out.append(stripped)
    return out


def parse_resources(path=RESOURCES):
    """The dialogs (in script order) and menus of the resource script:
    dialogs = [(name, title, menu name, [(key, text, class)])],
    menus = {name: [(key, text, depth-path)]} in menu order."""
    # The dialog ids of <windows.h> that templates use.
    defines = {"IDOK": "1", "IDCANCEL": "2", "IDABORT": "3", "IDRETRY": "4", "IDIGNORE": "5", "IDYES": "6",
               "IDNO": "7", "IDCLOSE": "8", "IDHELP": "9", "IDC_STATIC": "-1"}
    items = statements(read_script(path, defines, set()))
    dialogs = []
    menus = {}
    i = 0
    while i < len(items):
        head = re.match(r"(\w+)\s+(DIALOGEX|DIALOG|MENU|MENUEX)\b", items[i])
        if not head:
            i += 1
            continue
        name, kind = head.group(1), head.group(2)
        where = "%s: %s" % (os.path.basename(path), name)
        i += 1
        title, menu = "", None
        while i < len(items) and items[i] not in ("BEGIN", "{"):
            option = re.match(r'CAPTION\s+(".*")$', items[i])
            if option:
                title = unquote(option.group(1), where)
            option = re.match(r"MENU\s+(\w+)$", items[i])
            if option:
                menu = option.group(1)
            i += 1
        i += 1  # BEGIN
        if kind.startswith("DIALOG"):
            controls = []
            while i < len(items) and items[i] not in ("END", "}"):
                word = items[i].split(None, 1)
                keyword = word[0].upper()
                args = split_arguments(word[1]) if len(word) > 1 else []
                if keyword in TEXT_CONTROLS:
                    text = unquote(args[0], where)
                    controls.append((value_of(args[1], defines, where), text, TEXT_CONTROLS[keyword]))
                elif keyword == "CONTROL":
                    text = unquote(args[0], where)
                    cls = args[2].strip('"').lower()
                    controls.append((value_of(args[1], defines, where), text, cls))
                elif keyword not in OTHER_CONTROLS:
                    sys.exit("%s: unknown control statement %r" % (where, keyword))
                i += 1
            i += 1  # END
            dialogs.append((name, title, menu, controls))
        else:
            entries = []
            stack = [("", 0)]  # (key, next position) of the open pop-ups
            while i < len(items) and len(stack) > 0:
                line = items[i]
                i += 1
                if line in ("BEGIN", "{"):
                    continue
                if line in ("END", "}"):
                    stack.pop()
                    continue
                word = line.split(None, 1)
                keyword = word[0].upper()
                parent_key, position = stack[-1]
                stack[-1] = (parent_key, position + 1)
                if keyword == "POPUP":
                    text = unquote(split_arguments(word[1])[0], name)
                    key = "%s>%d" % (parent_key, position)
                    entries.append((key, text, parent_key))
                    stack.append((key, 0))
                elif keyword == "MENUITEM":
                    if word[1].strip().upper() == "SEPARATOR":
                        continue
                    args = split_arguments(word[1])
                    entries.append((str(value_of(args[1], defines, name)), unquote(args[0], name), parent_key))
                else:
                    sys.exit("%s: unknown menu statement %r" % (name, keyword))
            menus[name] = entries
    return dialogs, menus


def accelerator(text):
    """The accelerator letter of a text ("&&" is a plain "&"), or None."""
    i = 0
    while i < len(text):
        if text[i] == "&":
            if text[i + 1:i + 2] == "&":
                i += 2
                continue
            if i + 1 < len(text):
                return text[i + 1].lower()
        i += 1
    return None


def check_accelerators(where, texts):
    """Fails when two texts of one dialog or pop-up share an accelerator."""
    seen = {}
    for text in texts:
        key = accelerator(text)
        if key is None:
            continue
        if key in seen:
            sys.exit("%s: \"%s\" and \"%s\" share the accelerator '%s'" % (where, seen[key], text, key))
        seen[key] = text


def window_sections(french_messages, defaults):
    """The rows of every window's section, checked."""
    dialogs, menus = parse_resources()
    names = [d[0] for d in dialogs]
    for name in WINDOWS:
        if name not in names:
            sys.exit("WINDOWS: there is no dialog %s" % name)
    rows = []
    for name, title, menu, controls in dialogs:
        if title.startswith("%%"):
            continue  # the program sets every text of the window
        if name not in WINDOWS:
            sys.exit("dialog %s: no French texts in WINDOWS" % name)
        french = WINDOWS[name]
        used = set()

        def translate(text, what):
            if text.startswith("%") or not text:
                return ""
            if text not in french:
                sys.exit("dialog %s: no French for %s \"%s\"" % (name, what, text))
            used.add(text)
            translated = french[text]
            problems = []
            if not translated:
                problems.append("empty")
            if PLACEHOLDER.findall(translated) != PLACEHOLDER.findall(text):
                problems.append("placeholders differ")
            if (accelerator(text) is None) != (accelerator(translated) is None):
                problems.append("an accelerator only on one side")
            try:
                translated.encode("latin-1")
            except UnicodeEncodeError:
                problems.append("characters outside Latin-1")
            if problems:
                sys.exit("dialog %s, \"%s\": %s" % (name, text, ", ".join(problems)))
            return translated

        rows.append("")
        rows.append("\t".join(("#window " + name, cell(translate(title, "the title")), cell(title))))
        english_texts, french_texts = [], []
        for control_id, text, cls in controls:
            if cls not in ("static", "button") or not text or text.startswith("%"):
                continue
            key = "-1" if control_id in (-1, 65535) else str(control_id)
            translated = translate(text, "the control")
            rows.append("\t".join((key, cell(translated), cell(text))))
            english_texts.append(text)
            french_texts.append(translated)
        for number in RUNTIME_TEXTS.get(name, []):
            english_texts.append(defaults[number])
            french_texts.append(french_messages[number])
        check_accelerators("dialog %s (English)" % name, english_texts)
        check_accelerators("dialog %s (French)" % name, french_texts)
        if menu:
            rows.append("#menu")
            by_parent = {}
            for key, text, parent in menus[menu]:
                if text.startswith("%"):
                    continue
                translated = translate(text, "the menu item")
                rows.append("\t".join((key, cell(translated), cell(text))))
                by_parent.setdefault(parent, []).append((text, translated))
            for parent, pairs in by_parent.items():
                where = "menu %s, pop-up %s" % (menu, parent or "bar")
                check_accelerators(where + " (English)", [p[0] for p in pairs])
                check_accelerators(where + " (French)", [p[1] for p in pairs])
        rows.append("#end")
        unused = set(french) - used
        if unused:
            sys.exit("dialog %s: French for texts it does not have: %s" % (name, sorted(unused)))
    return rows


def cell(text):
    text = text.replace("&", "&amp;")
    for ch, code in (("\t", 9), ("\r", 13), ("\n", 10), ("\0", 0)):
        text = text.replace(ch, "&#%d;" % code)
    return text


def build():
    defaults = read_defaults()
    french = translations(defaults)
    rows = list(HEADER_ROWS)
    rows.append("#messages")
    for n in range(1, COUNT + 1):
        rows.append("\t".join((str(n), cell(french[n]), cell(defaults[n]))))
    rows.append("#end")
    rows.extend(window_sections(french, defaults))
    return b"\xff\xfe" + "".join(row + "\r\n" for row in rows).encode("utf-16-le")


def main():
    data = build()
    if sys.argv[1:] == ["--check"]:
        try:
            with open(TARGET, "rb") as f:
                current = f.read()
        except OSError:
            current = None
        if current != data:
            sys.exit("%s is not up to date: run tools/make_loc_fr.py" % TARGET)
        print("%s is up to date" % TARGET)
        return
    if sys.argv[1:]:
        sys.exit("usage: make_loc_fr.py [--check]")
    os.makedirs(os.path.dirname(TARGET), exist_ok=True)
    with open(TARGET, "wb") as f:
        f.write(data)
    print("wrote %s (%d messages, %d windows)" % (TARGET, COUNT, len(WINDOWS)))


if __name__ == "__main__":
    main()
