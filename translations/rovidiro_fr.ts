<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>BlendModes</name>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Multiply</source>
        <translation>Produit</translation>
    </message>
    <message>
        <source>Screen</source>
        <translation>Superposition</translation>
    </message>
    <message>
        <source>Overlay</source>
        <translation>Incrustation</translation>
    </message>
    <message>
        <source>Darken</source>
        <translation>Obscurcir</translation>
    </message>
    <message>
        <source>Lighten</source>
        <translation>Éclaircir</translation>
    </message>
    <message>
        <source>Color dodge</source>
        <translation>Densité couleur −</translation>
    </message>
    <message>
        <source>Color burn</source>
        <translation>Densité couleur +</translation>
    </message>
    <message>
        <source>Hard light</source>
        <translation>Lumière crue</translation>
    </message>
    <message>
        <source>Soft light</source>
        <translation>Lumière tamisée</translation>
    </message>
    <message>
        <source>Difference</source>
        <translation>Différence</translation>
    </message>
    <message>
        <source>Exclusion</source>
        <translation>Exclusion</translation>
    </message>
    <message>
        <source>Luminosity</source>
        <translation>Luminosité</translation>
    </message>
    <message>
        <source>Color</source>
        <translation>Couleur</translation>
    </message>
</context>
<context>
    <name>LegacyPresets</name>
    <message>
        <source>Moved %1 preset file(s) from %2 to %3.</source>
        <translation>%1 fichier(s) de préréglage déplacé(s) de %2 vers %3.</translation>
    </message>
    <message>
        <source>Kept in the old folder, as the new one has files of the same names: %1.</source>
        <translation>Laissés dans l’ancien dossier, car le nouveau contient des fichiers de mêmes noms : %1.</translation>
    </message>
</context>
<context>
    <name>PresetStore</name>
    <message>
        <source>A preset needs a name.</source>
        <translation>Un préréglage a besoin d’un nom.</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Impossible d’écrire %1 : %2</translation>
    </message>
    <message>
        <source>Cannot write %1: it does not read back as written</source>
        <translation>Impossible d’écrire %1 : le fichier ne se relit pas tel qu’il a été écrit</translation>
    </message>
    <message>
        <source>Cannot create the preset folder %1</source>
        <translation>Impossible de créer le dossier de préréglages %1</translation>
    </message>
    <message>
        <source>There is a preset named &quot;%1&quot; already.</source>
        <translation>Il existe déjà un préréglage nommé « %1 ».</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; cannot be read: %2</source>
        <translation>Le préréglage « %1 » ne peut pas être lu : %2</translation>
    </message>
    <message>
        <source>The preset was copied to &quot;%1&quot; but &quot;%2&quot; could not be removed.</source>
        <translation>Le préréglage a été copié vers « %1 », mais « %2 » n’a pas pu être supprimé.</translation>
    </message>
    <message>
        <source>Cannot delete the preset &quot;%1&quot;.</source>
        <translation>Impossible de supprimer le préréglage « %1 ».</translation>
    </message>
    <message>
        <source>The preset name is too long: at most %1 characters, fewer outside plain ASCII.</source>
        <translation>Le nom du préréglage est trop long : au plus %1 caractères, moins hors de l’ASCII simple.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>About Rovidiro</source>
        <translation>À propos de Rovidiro</translation>
    </message>
    <message>
        <source>Rovidiro opens at most %1 pictures at once, each in a window of its own. Not opened:
%2</source>
        <translation>Rovidiro ouvre au plus %1 images à la fois, chacune dans sa propre fenêtre. Non ouvertes :
%2</translation>
    </message>
    <message>
        <source>Fade</source>
        <translation>Estomper</translation>
    </message>
    <message>
        <source>Opacity %</source>
        <translation>Opacité %</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Rovidiro %1&lt;/h3&gt;&lt;p&gt;A desktop workbench for image effects rendered live by several threads.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Report bugs at &lt;a href=&quot;%3&quot;&gt;%3&lt;/a&gt;.&lt;/p&gt;&lt;p&gt;Copyright © 2026 the Rovidiro developers. Licence: %4.&lt;/p&gt;&lt;p&gt;The demo pictures are public-domain (CC0) photographs from scikit-image&apos;s sample data: coffee.png by Rachel Michetti, chelsea.png by Stefan van der Walt.&lt;/p&gt;&lt;p&gt;Built with Qt %5.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Rovidiro %1&lt;/h3&gt;&lt;p&gt;Un atelier d’effets d’image calculés en direct par plusieurs threads.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%2&quot;&gt;%2&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Signalez les bogues sur &lt;a href=&quot;%3&quot;&gt;%3&lt;/a&gt;.&lt;/p&gt;&lt;p&gt;Copyright © 2026 les développeurs de Rovidiro. Licence : %4.&lt;/p&gt;&lt;p&gt;Les images de démonstration sont des photographies du domaine public (CC0) tirées des données d’exemple de scikit-image : coffee.png de Rachel Michetti, chelsea.png de Stefan van der Walt.&lt;/p&gt;&lt;p&gt;Compilé avec Qt %5.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>on</source>
        <translation>activé</translation>
    </message>
    <message>
        <source>off</source>
        <translation>désactivé</translation>
    </message>
    <message>
        <source>Unknown effect</source>
        <translation>Effet inconnu</translation>
    </message>
</context>
<context>
    <name>SystemTexts</name>
    <message>
        <source>Filter</source>
        <translation>Filtre</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Temps :</translation>
    </message>
    <message>
        <source>Split view</source>
        <translation>Partagé</translation>
    </message>
    <message>
        <source>%1 threads</source>
        <translation>%1 threads</translation>
    </message>
    <message>
        <source>Open...</source>
        <translation>Ouvrir...</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>Fit/100%</source>
        <translation>Ajuster/100%</translation>
    </message>
    <message>
        <source>Elapsed time: %1 MS</source>
        <translation>Durée : %1 ms</translation>
    </message>
    <message>
        <source>Median</source>
        <translation>Médian</translation>
    </message>
    <message>
        <source>BoxBlur</source>
        <translation>Flou moyen</translation>
    </message>
    <message>
        <source>Shadow/Highlights</source>
        <translation>Ombres/Hautes lumières</translation>
    </message>
    <message>
        <source>ZoomBlur (PaintNet)</source>
        <translation>Flou radial (PaintNet)</translation>
    </message>
    <message>
        <source>Color halftone</source>
        <translation>Similigravure couleur</translation>
    </message>
    <message>
        <source>Tiltshift blur (PaintNet)</source>
        <translation>Flou à bascule (PaintNet)</translation>
    </message>
    <message>
        <source>Oilpaint</source>
        <translation>Peinture à l’huile</translation>
    </message>
    <message>
        <source>Glass tiles</source>
        <translation>Carreaux de verre</translation>
    </message>
    <message>
        <source>Sepia</source>
        <translation>Sépia</translation>
    </message>
    <message>
        <source>Hybrid median</source>
        <translation>Médian hybride</translation>
    </message>
    <message>
        <source>Adjust color</source>
        <translation>Réglage des couleurs</translation>
    </message>
    <message>
        <source>PointBlur</source>
        <translation>Flou ponctuel</translation>
    </message>
    <message>
        <source>Sharpen</source>
        <translation>Netteté</translation>
    </message>
    <message>
        <source>Kalediscope</source>
        <translation>Kaléidoscope</translation>
    </message>
    <message>
        <source>Gaussian blur (IIR)</source>
        <translation>Flou gaussien (IIR)</translation>
    </message>
    <message>
        <source>UnSharpen</source>
        <translation>Masque flou</translation>
    </message>
    <message>
        <source>Motion blur</source>
        <translation>Flou de mouvement</translation>
    </message>
    <message>
        <source>Sketch</source>
        <translation>Esquisse</translation>
    </message>
    <message>
        <source>FilmStock(PaintNet)</source>
        <translation>Pellicule (PaintNet)</translation>
    </message>
    <message>
        <source>Selective blur</source>
        <translation>Flou sélectif</translation>
    </message>
    <message>
        <source>Tiltshift blur (QRT)</source>
        <translation>Flou à bascule (QRT)</translation>
    </message>
    <message>
        <source>Diffuse</source>
        <translation>Diffusion</translation>
    </message>
    <message>
        <source>Histogram equalize</source>
        <translation>Égalisation d’histogramme</translation>
    </message>
    <message>
        <source>Paint(QRT)</source>
        <translation>Peinture (QRT)</translation>
    </message>
    <message>
        <source>Cross blur</source>
        <translation>Flou en croix</translation>
    </message>
    <message>
        <source>Canny edge</source>
        <translation>Contours de Canny</translation>
    </message>
    <message>
        <source>Clarity</source>
        <translation>Clarté</translation>
    </message>
    <message>
        <source>Vignette</source>
        <translation>Vignettage</translation>
    </message>
    <message>
        <source>Exposure/Contrast</source>
        <translation>Exposition/Contraste</translation>
    </message>
    <message>
        <source>Circular kernel</source>
        <translation>Noyau circulaire</translation>
    </message>
    <message>
        <source>Square kernel</source>
        <translation>Noyau carré</translation>
    </message>
    <message>
        <source>Radius</source>
        <translation>Rayon</translation>
    </message>
    <message>
        <source>Percentil</source>
        <translation>Centile</translation>
    </message>
    <message>
        <source>Iterations</source>
        <translation>Itérations</translation>
    </message>
    <message>
        <source>Use value in HSV</source>
        <translation>Valeur TSV</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Hautes lumières</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>Ombres</translation>
    </message>
    <message>
        <source>Whites</source>
        <translation>Blancs</translation>
    </message>
    <message>
        <source>Blacks</source>
        <translation>Noirs</translation>
    </message>
    <message>
        <source>Quality = Low</source>
        <translation>Qualité = basse</translation>
    </message>
    <message>
        <source>Quality = Medium</source>
        <translation>Qualité = moyenne</translation>
    </message>
    <message>
        <source>Quality = High</source>
        <translation>Qualité = haute</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Force</translation>
    </message>
    <message>
        <source>Origin X</source>
        <translation>Origine X</translation>
    </message>
    <message>
        <source>Origin Y</source>
        <translation>Origine Y</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Jaune</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>Longueur</translation>
    </message>
    <message>
        <source>Levels</source>
        <translation>Niveaux</translation>
    </message>
    <message>
        <source>Square size</source>
        <translation>Taille des carrés</translation>
    </message>
    <message>
        <source>Curvature</source>
        <translation>Courbure</translation>
    </message>
    <message>
        <source>Level</source>
        <translation>Niveau</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Luminosité</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Contraste</translation>
    </message>
    <message>
        <source>Saturation</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Qualité</translation>
    </message>
    <message>
        <source>Mirors</source>
        <translation>Miroirs</translation>
    </message>
    <message>
        <source>Primary</source>
        <translation>Primaire</translation>
    </message>
    <message>
        <source>Secondary</source>
        <translation>Secondaire</translation>
    </message>
    <message>
        <source>Amount</source>
        <translation>Quantité</translation>
    </message>
    <message>
        <source>ISO</source>
        <translation>ISO</translation>
    </message>
    <message>
        <source>Threshold</source>
        <translation>Seuil</translation>
    </message>
    <message>
        <source>Low quality</source>
        <translation>Basse qualité</translation>
    </message>
    <message>
        <source>Medium quality</source>
        <translation>Qualité moyenne</translation>
    </message>
    <message>
        <source>High quality</source>
        <translation>Haute qualité</translation>
    </message>
    <message>
        <source>Tilt</source>
        <translation>Inclinaison</translation>
    </message>
    <message>
        <source>Max retries</source>
        <translation>Essais max.</translation>
    </message>
    <message>
        <source>Max distance</source>
        <translation>Distance max.</translation>
    </message>
    <message>
        <source>LoThreshold</source>
        <translation>Seuil bas</translation>
    </message>
    <message>
        <source>HiThreshold</source>
        <translation>Seuil haut</translation>
    </message>
    <message>
        <source>Exposure</source>
        <translation>Exposition</translation>
    </message>
    <message>
        <source>Control not suported</source>
        <translation>Contrôle non pris en charge</translation>
    </message>
</context>
<context>
    <name>TextFiles</name>
    <message>
        <source>it is a folder</source>
        <translation>c’est un dossier</translation>
    </message>
    <message>
        <source>it is not a regular file (a device or a pipe)</source>
        <translation>ce n’est pas un fichier ordinaire (un périphérique ou un tube)</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>Impossible de lire %1 : %2</translation>
    </message>
    <message>
        <source>it does not exist</source>
        <translation>il n’existe pas</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>Impossible d’écrire %1 : %2</translation>
    </message>
</context>
<context>
    <name>WindowRecipes</name>
    <message>
        <source>Recipes (*.recipe);;All files (*)</source>
        <translation>Recettes (*.recipe);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Presets (*.preset);;All files (*)</source>
        <translation>Préréglages (*.preset);;Tous les fichiers (*)</translation>
    </message>
</context>
<context>
    <name>rovidiro</name>
    <message>
        <source>usage: rovidiro [--effect EFFECT] [--split] [--screenshot FILE] [--] [PICTURE]...
       rovidiro --help | --version
Each PICTURE, or .rovidiro project, opens in a window of its own (at most %1; the others
are named in a message); a project opens its original picture and renders its steps.
EFFECT (an id 0..%2, a list text or a definition name) is chosen once a picture is open, and
--split ticks the split view. --screenshot saves the first window once its run has ended,
then quits; a message the window would show goes to standard error and ends the run
with exit status 1.
</source>
        <translation>utilisation : rovidiro [--effect EFFET] [--split] [--screenshot FICHIER] [--] [IMAGE]...
              rovidiro --help | --version
Chaque IMAGE ou projet .rovidiro s’ouvre dans sa propre fenêtre (au plus %1 ; un message nomme
les autres) ; un projet ouvre son image d’origine et calcule ses étapes.
EFFET (un numéro 0..%2, un texte de la liste ou un nom de définition) est choisi dès qu’une image
est ouverte, et --split active la vue partagée. --screenshot enregistre la première fenêtre une fois
sa passe terminée, puis quitte ; un message que la fenêtre afficherait va sur la sortie d’erreur et
met fin à l’exécution avec le code de sortie 1.
</translation>
    </message>
    <message>
        <source>--zoom fit|PERCENT fits each picture to its window, or shows it at PERCENT (%1 to %2;
100 shows one picture pixel on one device pixel), also for --screenshot.
</source>
        <translation>--zoom fit|POURCENT ajuste chaque image à sa fenêtre, ou l’affiche à POURCENT (%1 à %2 ;
100 affiche un pixel de l’image sur un pixel de l’appareil), aussi pour --screenshot.
</translation>
    </message>
</context>
<context>
    <name>rovidiro::DisplayProfileMenu</name>
    <message>
        <source>Display colour profile</source>
        <translation>Profil de couleur de l’écran</translation>
    </message>
    <message>
        <source>Choose profile file…</source>
        <translation>Choisir un fichier de profil…</translation>
    </message>
    <message>
        <source>ICC profiles (*.icc *.icm *.ICC *.ICM);;All files (*)</source>
        <translation>Profils ICC (*.icc *.icm *.ICC *.ICM);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Cannot use &quot;%1&quot; as the display profile: %2. The system&apos;s profile is used instead.</source>
        <translation>Impossible d’utiliser « %1 » comme profil de l’écran : %2. Le profil du système est utilisé à la place.</translation>
    </message>
    <message>
        <source>Cannot use &quot;%1&quot; as the display profile: %2. The display profile stays as it was.</source>
        <translation>Impossible d’utiliser « %1 » comme profil de l’écran : %2. Le profil de l’écran reste inchangé.</translation>
    </message>
    <message>
        <source>System profile (%1)</source>
        <translation>Profil du système (%1)</translation>
    </message>
    <message>
        <source>sRGB</source>
        <translation>sRGB</translation>
    </message>
    <message>
        <source>the display&apos;s</source>
        <translation>celui de l’écran</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>Profil</translation>
    </message>
</context>
<context>
    <name>rovidiro::MetadataMenu</name>
    <message>
        <source>Metadata when saving</source>
        <translation>Métadonnées à l’enregistrement</translation>
    </message>
    <message>
        <source>Keep all metadata</source>
        <translation>Garder toutes les métadonnées</translation>
    </message>
    <message>
        <source>Keep all but the location (GPS)</source>
        <translation>Tout garder sauf la position (GPS)</translation>
    </message>
    <message>
        <source>Keep only the colour profile</source>
        <translation>Garder seulement le profil de couleur</translation>
    </message>
</context>
<context>
    <name>rovidiro::TStepsDock</name>
    <message>
        <source>Steps</source>
        <translation>Étapes</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Delete the selected step (Delete)</source>
        <translation>Supprimer l’étape sélectionnée (Suppr)</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>Opacité</translation>
    </message>
    <message>
        <source>Blend</source>
        <translation>Fusion</translation>
    </message>
    <message>
        <source>Editing step %1 of %2 (Esc: the next step)</source>
        <translation>Modification de l’étape %1 sur %2 (Échap : étape suivante)</translation>
    </message>
    <message>
        <source>Tuning the next step: Apply adds it</source>
        <translation>Réglage de l’étape suivante : Appliquer l’ajoute</translation>
    </message>
    <message>
        <source>The steps over the picture, in order: click one to edit it, tick it off to leave it out, drag it (or Alt+Up, Alt+Down) to move it</source>
        <translation>Les étapes sur l’image, dans l’ordre : cliquez-en une pour la modifier, décochez-la pour l’omettre, faites-la glisser (ou Alt+Haut, Alt+Bas) pour la déplacer</translation>
    </message>
    <message>
        <source>The selected step&apos;s opacity, or the next step&apos;s when none is selected: 0 to 100 %, default 100 %</source>
        <translation>L’opacité de l’étape sélectionnée, ou de l’étape suivante si aucune ne l’est : 0 à 100 %, par défaut 100 %</translation>
    </message>
    <message>
        <source>How the selected step, or the next one, is laid over the picture before it; default %1</source>
        <translation>Comment l’étape sélectionnée, ou la suivante, est posée sur l’image qui la précède ; par défaut %1</translation>
    </message>
</context>
<context>
    <name>rovidiro::TfrmMain</name>
    <message>
        <source>Open picture</source>
        <translation>Ouvrir une image</translation>
    </message>
    <message>
        <source>Save result as</source>
        <translation>Enregistrer le résultat sous</translation>
    </message>
    <message>
        <source>PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;WebP (*.webp);;TIFF (*.tif *.tiff);;HEIC (*.heic *.heif);;AVIF (*.avif);;JPEG XL (*.jxl)</source>
        <translation>PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;WebP (*.webp);;TIFF (*.tif *.tiff);;HEIC (*.heic *.heif);;AVIF (*.avif);;JPEG XL (*.jxl)</translation>
    </message>
    <message>
        <source>The applied result has not been saved. Save it first?</source>
        <translation>Le résultat appliqué n’a pas été enregistré. L’enregistrer d’abord ?</translation>
    </message>
    <message>
        <source>Save result as…</source>
        <translation>Enregistrer le résultat sous…</translation>
    </message>
    <message>
        <source>Copy result</source>
        <translation>Copier le résultat</translation>
    </message>
    <message>
        <source>Copy effect settings</source>
        <translation>Copier les réglages de l’effet</translation>
    </message>
    <message>
        <source>Reset effect to defaults</source>
        <translation>Rétablir les valeurs par défaut de l’effet</translation>
    </message>
    <message>
        <source>Undo Apply</source>
        <translation>Annuler Appliquer</translation>
    </message>
    <message>
        <source>Redo Apply</source>
        <translation>Rétablir Appliquer</translation>
    </message>
    <message>
        <source>Open recent</source>
        <translation>Ouvrir un fichier récent</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>Zoom avant</translation>
    </message>
    <message>
        <source>Zoom out</source>
        <translation>Zoom arrière</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>Ajuster</translation>
    </message>
    <message>
        <source>100 %</source>
        <translation>100 %</translation>
    </message>
    <message>
        <source>About Rovidiro</source>
        <translation>À propos de Rovidiro</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>The picture is still being rendered: %1 when the run has ended.</source>
        <translation>L’image est encore en cours de calcul : %1 une fois la passe terminée.</translation>
    </message>
    <message>
        <source>copy it</source>
        <translation>copiez-la</translation>
    </message>
    <message>
        <source>Choose an effect first: its settings are what is copied.</source>
        <translation>Choisissez d’abord un effet : ce sont ses réglages qui sont copiés.</translation>
    </message>
    <message>
        <source>Saving %1…</source>
        <translation>Enregistrement de %1…</translation>
    </message>
    <message>
        <source>Opening %1…</source>
        <translation>Ouverture de %1…</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is still being opened: open the next picture when it is shown.</source>
        <translation>« %1 » est encore en cours d’ouverture : ouvrez l’image suivante quand elle sera affichée.</translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: there is not enough memory to open it.</source>
        <translation>Impossible d’ouvrir « %1 » : la mémoire ne suffit pas.</translation>
    </message>
    <message>
        <source>Cannot open &quot;%1&quot;: the system refused to start a thread to read it.</source>
        <translation>Impossible d’ouvrir « %1 » : le système a refusé de lancer un thread pour la lire.</translation>
    </message>
    <message>
        <source>save it</source>
        <translation>enregistrez-la</translation>
    </message>
    <message>
        <source>There is no picture to save yet.</source>
        <translation>Il n’y a pas encore d’image à enregistrer.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is still being saved: save again when it is written.</source>
        <translation>« %1 » est encore en cours d’enregistrement : enregistrez de nouveau une fois le fichier écrit.</translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: the folder &quot;%2&quot; does not exist.</source>
        <translation>Impossible d’enregistrer « %1 » : le dossier « %2 » n’existe pas.</translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: there is not enough memory to save it.</source>
        <translation>Impossible d’enregistrer « %1 » : la mémoire ne suffit pas.</translation>
    </message>
    <message>
        <source>Cannot save &quot;%1&quot;: the system refused to start a thread to write it.</source>
        <translation>Impossible d’enregistrer « %1 » : le système a refusé de lancer un thread pour l’écrire.</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>%1 enregistré</translation>
    </message>
    <message>
        <source>The effect failed on part of the picture: %1</source>
        <translation>L’effet a échoué sur une partie de l’image : %1</translation>
    </message>
    <message>
        <source>Save as PNG</source>
        <translation>Enregistrer en PNG</translation>
    </message>
    <message>
        <source>Compression level (0 = fastest, 9 = smallest file):</source>
        <translation>Niveau de compression (0 = le plus rapide, 9 = fichier le plus petit) :</translation>
    </message>
    <message>
        <source>Undo %1</source>
        <translation>Annuler %1</translation>
    </message>
    <message>
        <source>Redo %1</source>
        <translation>Rétablir %1</translation>
    </message>
    <message>
        <source>The settings could not be saved in %1: this session&apos;s choices are not remembered. Check that the folder can be written to and the disk is not full.</source>
        <translation>Les réglages n’ont pas pu être enregistrés dans %1 : les choix de cette session ne sont pas conservés. Vérifiez que le dossier est accessible en écriture et que le disque n’est pas plein.</translation>
    </message>
    <message>
        <source>The settings file %1 is not a regular file (a folder, a device or a pipe): the settings are neither read nor remembered this session.</source>
        <translation>Le fichier de réglages %1 n’est pas un fichier ordinaire (un dossier, un périphérique ou un tube) : les réglages ne sont ni lus ni conservés pendant cette session.</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>Ouvrir…</translation>
    </message>
    <message>
        <source>Save result</source>
        <translation>Enregistrer le résultat</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>Flou</translation>
    </message>
    <message>
        <source>Sharpness and noise</source>
        <translation>Netteté et bruit</translation>
    </message>
    <message>
        <source>Colour and light</source>
        <translation>Couleur et lumière</translation>
    </message>
    <message>
        <source>Artistic</source>
        <translation>Artistique</translation>
    </message>
    <message>
        <source>Edges</source>
        <translation>Contours</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>É&amp;dition</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>Effe&amp;ct</source>
        <translation>Effe&amp;t</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Aid&amp;e</translation>
    </message>
    <message>
        <source>Keyboard shortcuts</source>
        <translation>Raccourcis clavier</translation>
    </message>
    <message>
        <source>Space+drag, Shift+drag, arrow keys</source>
        <translation>Espace+glisser, Maj+glisser, touches fléchées</translation>
    </message>
    <message>
        <source>Scroll the picture</source>
        <translation>Faire défiler l’image</translation>
    </message>
    <message>
        <source>Mouse wheel</source>
        <translation>Molette de la souris</translation>
    </message>
    <message>
        <source>Zoom around the pointer; over a slider or a dial, step it</source>
        <translation>Zoomer autour du pointeur ; sur un curseur ou un cadran, le faire avancer d’un pas</translation>
    </message>
    <message>
        <source>Ctrl+click, Ctrl+drag</source>
        <translation>Ctrl+clic, Ctrl+glisser</translation>
    </message>
    <message>
        <source>Set Origin X and Y of Zoom blur and Point blur</source>
        <translation>Placer Origin X et Y de Zoom blur et de Point blur</translation>
    </message>
    <message>
        <source>Right-click a slider or a dial</source>
        <translation>Clic droit sur un curseur ou un cadran</translation>
    </message>
    <message>
        <source>Reset it to its default</source>
        <translation>Le remettre à sa valeur par défaut</translation>
    </message>
    <message>
        <source>Enter in a value box</source>
        <translation>Entrée dans une case de valeur</translation>
    </message>
    <message>
        <source>Take the typed value</source>
        <translation>Prendre la valeur tapée</translation>
    </message>
    <message>
        <source>Space, Alt+Up, Alt+Down, Delete, Esc</source>
        <translation>Espace, Alt+Haut, Alt+Bas, Suppr, Échap</translation>
    </message>
    <message>
        <source>In the Steps panel: tick the step off or on, move it, delete it, end its editing</source>
        <translation>Dans le panneau des étapes : désactiver ou activer l’étape, la déplacer, la supprimer, finir sa modification</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Touches</translation>
    </message>
    <message>
        <source>What</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>The effect shown on the picture; choosing one renders it at once. The Effect menu offers them by family.</source>
        <translation>L’effet montré sur l’image ; en choisir un le calcule aussitôt. Le menu Effet les propose par famille.</translation>
    </message>
    <message>
        <source>How much of the picture the run has handed out to its threads</source>
        <translation>La part de l’image que le calcul a confiée à ses threads</translation>
    </message>
    <message>
        <source>The effect&apos;s settings: every change renders the picture again</source>
        <translation>Les réglages de l’effet : chaque changement recalcule l’image</translation>
    </message>
    <message>
        <source>How long the last complete run took</source>
        <translation>La durée du dernier calcul complet</translation>
    </message>
    <message>
        <source>Worker threads: 1 to 8. The count takes effect at the next run.</source>
        <translation>Threads de calcul : 1 à 8. Le nombre s’applique au prochain calcul.</translation>
    </message>
    <message>
        <source>The original right of the divider, the result left of it; drag the divider (%1)</source>
        <translation>L’original à droite du séparateur, le résultat à gauche ; faites glisser le séparateur (%1)</translation>
    </message>
    <message>
        <source>Open a picture or a project (%1)</source>
        <translation>Ouvrir une image ou un projet (%1)</translation>
    </message>
    <message>
        <source>Keep the result as a step over the picture; the next effect works on it (%1)</source>
        <translation>Garder le résultat comme étape sur l’image ; l’effet suivant travaille dessus (%1)</translation>
    </message>
    <message>
        <source>Fit the picture in the view, or show one picture pixel per screen pixel (%1, %2)</source>
        <translation>Ajuster l’image à la vue, ou montrer un pixel de l’image par pixel de l’écran (%1, %2)</translation>
    </message>
    <message>
        <source>Right-click resets it to the default.</source>
        <translation>Un clic droit le remet à la valeur par défaut.</translation>
    </message>
    <message>
        <source>&quot;Reset effect to defaults&quot; in the Effect menu restores every value.</source>
        <translation>« Rétablir les valeurs par défaut de l’effet » dans le menu Effet rétablit toutes les valeurs.</translation>
    </message>
    <message>
        <source>%1 to %2, default %3. %4</source>
        <translation>%1 à %2, par défaut %3. %4</translation>
    </message>
    <message>
        <source>%1° to %2°, default %3°. %4</source>
        <translation>%1° à %2°, par défaut %3°. %4</translation>
    </message>
    <message>
        <source>Default: %1. %2</source>
        <translation>Par défaut : %1. %2</translation>
    </message>
    <message>
        <source>Chosen by default. %1</source>
        <translation>Choisi par défaut. %1</translation>
    </message>
    <message>
        <source>Not chosen by default. %1</source>
        <translation>Non choisi par défaut. %1</translation>
    </message>
    <message>
        <source>Ticked by default. %1</source>
        <translation>Coché par défaut. %1</translation>
    </message>
    <message>
        <source>Not ticked by default. %1</source>
        <translation>Non coché par défaut. %1</translation>
    </message>
    <message>
        <source>Click to choose the colour; default %1. %2</source>
        <translation>Cliquez pour choisir la couleur ; par défaut %1. %2</translation>
    </message>
    <message>
        <source>Worker threads</source>
        <translation>Threads de calcul</translation>
    </message>
</context>
<context>
    <name>rovidiro::WindowRecipes</name>
    <message>
        <source>Preset:</source>
        <translation>Préréglage :</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Préréglages</translation>
    </message>
    <message>
        <source>Save settings as preset…</source>
        <translation>Enregistrer les réglages comme préréglage…</translation>
    </message>
    <message>
        <source>Manage presets…</source>
        <translation>Gérer les préréglages…</translation>
    </message>
    <message>
        <source>Import preset…</source>
        <translation>Importer un préréglage…</translation>
    </message>
    <message>
        <source>Export preset…</source>
        <translation>Exporter un préréglage…</translation>
    </message>
    <message>
        <source>Save recipe…</source>
        <translation>Enregistrer la recette…</translation>
    </message>
    <message>
        <source>Open recipe…</source>
        <translation>Ouvrir une recette…</translation>
    </message>
    <message>
        <source>Fade…</source>
        <translation>Estomper…</translation>
    </message>
    <message>
        <source>Copy as command line</source>
        <translation>Copier en ligne de commande</translation>
    </message>
    <message>
        <source>Choose an effect first: presets belong to an effect.</source>
        <translation>Choisissez d’abord un effet : les préréglages appartiennent à un effet.</translation>
    </message>
    <message>
        <source>Choose an effect first: its settings are what the command renders.</source>
        <translation>Choisissez d’abord un effet : la commande applique ses réglages.</translation>
    </message>
    <message>
        <source>The command renders the current effect on the opened picture; the %1 applied steps before it are not part of it. Save a recipe for the whole chain.</source>
        <translation>La commande applique l’effet courant à l’image ouverte ; les %1 étapes appliquées avant lui n’en font pas partie. Enregistrez une recette pour toute la chaîne.</translation>
    </message>
    <message>
        <source>There are no applied steps yet: the steps up to the current one form the recipe.</source>
        <translation>Il n’y a pas encore d’étape appliquée : les étapes jusqu’à l’étape courante forment la recette.</translation>
    </message>
    <message>
        <source>Save recipe</source>
        <translation>Enregistrer la recette</translation>
    </message>
    <message>
        <source>Open recipe</source>
        <translation>Ouvrir une recette</translation>
    </message>
    <message>
        <source>Open a picture first: a recipe is applied to it step by step.</source>
        <translation>Ouvrez d’abord une image : une recette s’y applique étape par étape.</translation>
    </message>
    <message>
        <source>Cannot open the recipe %1: %2</source>
        <translation>Impossible d’ouvrir la recette %1 : %2</translation>
    </message>
    <message>
        <source>The recipe %1 holds values outside their ranges; they are clamped:
%2</source>
        <translation>La recette %1 contient des valeurs hors de leurs plages ; elles sont bornées :
%2</translation>
    </message>
    <message>
        <source>The recipe stopped at step %1 of %2: its run did not complete.</source>
        <translation>La recette s’est arrêtée à l’étape %1 sur %2 : sa passe ne s’est pas terminée.</translation>
    </message>
    <message>
        <source>Choose an effect first</source>
        <translation>Choisissez d’abord un effet</translation>
    </message>
    <message>
        <source>No presets of %1 yet</source>
        <translation>Pas encore de préréglage pour %1</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; holds values outside their ranges; they are clamped:
%2</source>
        <translation>Le préréglage « %1 » contient des valeurs hors de leurs plages ; elles sont bornées :
%2</translation>
    </message>
    <message>
        <source>Cannot import the preset: %1</source>
        <translation>Impossible d’importer le préréglage : %1</translation>
    </message>
    <message>
        <source>Imported the preset &quot;%1&quot;; values outside their ranges were clamped:
%2</source>
        <translation>Préréglage « %1 » importé ; les valeurs hors de leurs plages ont été bornées :
%2</translation>
    </message>
    <message>
        <source>There is no preset &quot;%1&quot; of %2.</source>
        <translation>Il n’y a pas de préréglage « %1 » pour %2.</translation>
    </message>
    <message>
        <source>Save settings as preset</source>
        <translation>Enregistrer les réglages comme préréglage</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Nom :</translation>
    </message>
    <message>
        <source>Import preset</source>
        <translation>Importer un préréglage</translation>
    </message>
    <message>
        <source>There are no presets of %1 yet: save one first.</source>
        <translation>Il n’y a pas encore de préréglage pour %1 : enregistrez-en un d’abord.</translation>
    </message>
    <message>
        <source>Export preset</source>
        <translation>Exporter un préréglage</translation>
    </message>
    <message>
        <source>Presets of %1</source>
        <translation>Préréglages de %1</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Renommer…</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Rename preset</source>
        <translation>Renommer le préréglage</translation>
    </message>
    <message>
        <source>New name:</source>
        <translation>Nouveau nom :</translation>
    </message>
    <message>
        <source>Delete preset</source>
        <translation>Supprimer le préréglage</translation>
    </message>
    <message>
        <source>Delete the preset &quot;%1&quot;?</source>
        <translation>Supprimer le préréglage « %1 » ?</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; is one of %2: it was imported among the presets of %2, not of %3.</source>
        <translation>Le préréglage « %1 » est un préréglage de %2 : il a été importé parmi les préréglages de %2, et non de %3.</translation>
    </message>
</context>
<context>
    <name>rovidiro::WindowSteps</name>
    <message>
        <source>Save project</source>
        <translation>Enregistrer le projet</translation>
    </message>
    <message>
        <source>Rovidiro projects (*.rovidiro)</source>
        <translation>Projets Rovidiro (*.rovidiro)</translation>
    </message>
    <message>
        <source>Locate…</source>
        <translation>Localiser…</translation>
    </message>
    <message>
        <source>Locate the original picture</source>
        <translation>Localiser l’image d’origine</translation>
    </message>
    <message>
        <source>Steps panel</source>
        <translation>Panneau des étapes</translation>
    </message>
    <message>
        <source>Save project as…</source>
        <translation>Enregistrer le projet sous…</translation>
    </message>
    <message>
        <source>Memory for steps…</source>
        <translation>Mémoire pour les étapes…</translation>
    </message>
    <message>
        <source>Memory for steps</source>
        <translation>Mémoire pour les étapes</translation>
    </message>
    <message>
        <source>Pictures kept between steps, in megabytes:</source>
        <translation>Images intermédiaires des étapes, en mégaoctets :</translation>
    </message>
    <message>
        <source>Pictures and projects (%1 %2);;Rovidiro projects (%2);;</source>
        <translation>Images et projets (%1 %2);;Projets Rovidiro (%2);;</translation>
    </message>
    <message>
        <source>Open a picture first: a project keeps the steps over it.</source>
        <translation>Ouvrez d’abord une image : un projet conserve les étapes qui s’y appliquent.</translation>
    </message>
    <message>
        <source>The picture has no file: a project names its original picture&apos;s file.</source>
        <translation>L’image n’a pas de fichier : un projet désigne le fichier de son image d’origine.</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>%1 enregistré</translation>
    </message>
    <message>
        <source>The project %1 holds values outside their ranges; they are clamped:
%2</source>
        <translation>Le projet %1 contient des valeurs hors de leurs plages ; elles sont bornées :
%2</translation>
    </message>
    <message>
        <source>There is not enough memory to apply the result.</source>
        <translation>La mémoire ne suffit pas pour appliquer le résultat.</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Appliquer</translation>
    </message>
    <message>
        <source>Edit step %1</source>
        <translation>Modifier l’étape %1</translation>
    </message>
    <message>
        <source>Tick step %1 on</source>
        <translation>Activer l’étape %1</translation>
    </message>
    <message>
        <source>Tick step %1 off</source>
        <translation>Désactiver l’étape %1</translation>
    </message>
    <message>
        <source>Move step %1 to %2</source>
        <translation>Déplacer l’étape %1 en position %2</translation>
    </message>
    <message>
        <source>Delete step %1</source>
        <translation>Supprimer l’étape %1</translation>
    </message>
    <message>
        <source>Opacity of step %1</source>
        <translation>Opacité de l’étape %1</translation>
    </message>
    <message>
        <source>Blend mode of step %1</source>
        <translation>Mode de fusion de l’étape %1</translation>
    </message>
    <message>
        <source>Rendering step %1 (%2 of %3)…</source>
        <translation>Calcul de l’étape %1 (%2 sur %3)…</translation>
    </message>
    <message>
        <source>The system refused to start a thread to render the steps.</source>
        <translation>Le système a refusé de lancer un thread pour calculer les étapes.</translation>
    </message>
    <message>
        <source>Rendering steps…</source>
        <translation>Calcul des étapes…</translation>
    </message>
    <message>
        <source>The steps could not be rendered: %1</source>
        <translation>Les étapes n’ont pas pu être calculées : %1</translation>
    </message>
    <message>
        <source>There is not enough memory to show the steps.</source>
        <translation>La mémoire ne suffit pas pour afficher les étapes.</translation>
    </message>
</context>
<context>
    <name>rovidiro::ZoomField</name>
    <message>
        <source>Zoom:</source>
        <translation>Zoom :</translation>
    </message>
    <message>
        <source>Type a zoom in percent (%1 to %2) or &quot;fit&quot;, then press Return</source>
        <translation>Saisir un zoom en pour cent (%1 à %2) ou « fit », puis appuyer sur Entrée</translation>
    </message>
</context>
</TS>
